// The person's session: refresh (one flight at a time), the offline copy, and sign-out. Page thread
// only; state lives in useAuthStore and in local storage.
import { AuthApi } from "../api/endpoints";
import { ApiError } from "../api/errors";
import { log } from "../log";
import { useAuthStore } from "../state/auth";
import { resetAllStores } from "../state/resets";
import { PersistentCache } from "./persistentCache";
import { TillDevice } from "./tillDevice";
import { TokenStore, sessionFromRecord, type SessionRecord, type TokenRecord } from "./tokenStore";

export const SESSION_CACHE_PREFIX = "session_data_";
export const LAST_USER_KEY = "last_user_id_key";
export const SESSION_COPY_MS = 604_800_000;
export const PROACTIVE_TICK_MS = 120_000;
export const PROACTIVE_AHEAD_MS = 300_000;

/** The application's public client id; a deployment value. */
export const OAUTH_CLIENT_ID: string = (import.meta.env?.VITE_OAUTH_CLIENT_ID as string | undefined) ?? "brenvikdesktop0000000000aa";

/** Whether the device has a connection; replaced in tests. */
export const Connectivity = {
  isOnline: (): boolean => (typeof navigator === "undefined" ? true : navigator.onLine !== false),
};

export interface RefreshResult {
  data: { session: SessionRecord | null };
  error: unknown;
}

function putSession(session: SessionRecord | null): void {
  useAuthStore.setState({ session, hasSession: session !== null });
}

/** Sets the session; offline, losing it falls back to the last person's unexpired offline copy. */
export async function setSession(session: SessionRecord | null, now = Date.now()): Promise<void> {
  if (session === null && !Connectivity.isOnline()) {
    const userId = await PersistentCache.get<string>(LAST_USER_KEY, now);
    const cached = userId ? await PersistentCache.get<SessionRecord>(SESSION_CACHE_PREFIX + userId, now) : null;
    if (cached && cached.expires_at * 1000 > now) {
      putSession(cached);
      return;
    }
  }
  putSession(session);
  if (session) {
    await PersistentCache.set(SESSION_CACHE_PREFIX + session.user.id, session, SESSION_COPY_MS, now);
    await PersistentCache.set(LAST_USER_KEY, session.user.id, SESSION_COPY_MS, now);
  }
}

export async function getSession(userId: string, preferServer: boolean): Promise<SessionRecord | null> {
  if (preferServer && Connectivity.isOnline()) return null;
  return PersistentCache.get<SessionRecord>(SESSION_CACHE_PREFIX + userId);
}

export async function getUserId(preferServer: boolean): Promise<string | null> {
  if (preferServer && Connectivity.isOnline()) return null;
  return PersistentCache.get<string>(LAST_USER_KEY);
}

/** Removes every stored copy of the session: the tokens, the offline copy and the last user. */
export async function forgetStoredSession(): Promise<void> {
  const userId = useAuthStore.getState().session?.user.id || (await PersistentCache.get<string>(LAST_USER_KEY));
  await TokenStore.clear();
  if (userId) await PersistentCache.delete(SESSION_CACHE_PREFIX + userId);
  await PersistentCache.delete(LAST_USER_KEY);
  putSession(null);
}

let flight: Promise<RefreshResult> | null = null;

async function runRefresh(): Promise<RefreshResult> {
  const old = await TokenStore.get();
  if (!old?.refreshToken) {
    await TokenStore.clear();
    putSession(null);
    return { data: { session: null }, error: new Error("No refresh token") };
  }
  try {
    const a = await AuthApi.refresh({ refresh_token: old.refreshToken, client_id: OAUTH_CLIENT_ID });
    const record: TokenRecord = {
      accessToken: a.access_token,
      idToken: a.id_token ?? old.idToken,
      refreshToken: a.refresh_token ?? old.refreshToken,
      expiresAt: TokenStore.fromExpiresIn(a.expires_in),
    };
    await TokenStore.save(record);
    return { data: { session: sessionFromRecord(record, true) }, error: null };
  } catch (error) {
    // Only the server saying no ends the session; offline or a server fault keeps it for the next try.
    if (ApiError.hasStatus(error, 401)) await forgetStoredSession();
    return { data: { session: null }, error };
  }
}

/** Refreshes the tokens; calls made while one refresh runs share its result. */
export function refreshToken(): Promise<RefreshResult> {
  if (!flight) {
    const p = runRefresh();
    flight = p;
    void p.finally(() => {
      if (flight === p) flight = null;
    });
  }
  return flight;
}

/** Saves a fresh token answer and sets its session. */
export async function startSession(answer: { access_token: string; id_token?: string; refresh_token?: string; expires_in: number }): Promise<SessionRecord> {
  const record: TokenRecord = {
    accessToken: answer.access_token,
    refreshToken: answer.refresh_token ?? "",
    expiresAt: TokenStore.fromExpiresIn(answer.expires_in),
  };
  if (answer.id_token) record.idToken = answer.id_token;
  await TokenStore.save(record);
  const session = sessionFromRecord(record);
  await setSession(session);
  return session;
}

/** Run whenever the window gains focus: the stored record becomes the session, refreshed once it has expired. */
export async function loadStoredSession(now = Date.now()): Promise<void> {
  try {
    const record = await TokenStore.get();
    if (!record) await setSession(null, now);
    else if (now < record.expiresAt) await setSession(sessionFromRecord(record), now);
    else {
      const r = await refreshToken();
      // A refresh that failed offline or on a server fault keeps the stored record, and the session
      // stays built from it as at start-up (the next call or tick refreshes it): a till that was merely
      // offline when its window came back to the front is not signed out. Only a refused refresh has
      // removed the record, and then the session ends.
      const kept = r.data.session ? null : await TokenStore.get();
      await setSession(r.data.session ?? (kept ? sessionFromRecord(kept) : null), now);
    }
  } catch (e) {
    log.error("loadStoredSession failed", e);
  } finally {
    useAuthStore.getState().setAuthLoaded(true);
  }
}

/** One tick of the proactive refresh: refresh when less than five minutes remain. */
export async function proactiveTick(now = Date.now()): Promise<void> {
  if (TillDevice.isTill()) return;
  const session = useAuthStore.getState().session;
  const expiresAt = session ? session.expires_at * 1000 : (await TokenStore.get())?.expiresAt;
  if (expiresAt === undefined || !Number.isFinite(expiresAt)) return;
  if (expiresAt - now >= PROACTIVE_AHEAD_MS) return;
  const r = await refreshToken();
  if (r.data.session) await setSession(r.data.session);
}

/** Starts the proactive refresh timer; gives the function that stops it. */
export function startProactiveRefresh(): () => void {
  const t = setInterval(() => {
    proactiveTick().catch((e) => log.warn("proactive refresh failed", e));
  }, PROACTIVE_TICK_MS);
  return () => clearInterval(t);
}

/** Sign-out: tells the server (best effort), then removes every stored copy and empties every holder. */
export async function signOut(): Promise<void> {
  const refresh = await TokenStore.getRefreshToken();
  if (refresh) {
    await AuthApi.signOut({ refresh_token: refresh, client_id: OAUTH_CLIENT_ID }).catch((e) => log.warn("sign-out call failed", e));
  }
  await forgetStoredSession();
  resetAllStores();
}

/** Another window removed the tokens: the session ends here too. */
export function watchTokenRemoval(): () => void {
  if (typeof window === "undefined") return () => {};
  const on = (e: StorageEvent) => {
    if (e.key === "brenvik.auth.tokens" && e.newValue === null) putSession(null);
  };
  window.addEventListener("storage", on);
  return () => window.removeEventListener("storage", on);
}

/**
 * Checks the stored session each time the window comes to the front. Not before the start has read
 * the session (the customer display never does), and never on a paired till, which has no person's
 * session.
 */
export function startSessionFocusCheck(): () => void {
  if (typeof window === "undefined") return () => {};
  const on = () => {
    if (!useAuthStore.getState().authLoaded || TillDevice.isTill()) return;
    void loadStoredSession();
  };
  window.addEventListener("focus", on);
  return () => window.removeEventListener("focus", on);
}

/** The token for the REST client's calls: refreshed first when the stored one has expired. */
export async function accessTokenForRequest(): Promise<string | null> {
  if (await TokenStore.isExpired()) {
    // Published too, or the session would keep the old expiry and every proactive tick would refresh again.
    const r = await refreshToken();
    if (r.data.session) await setSession(r.data.session);
  }
  return TokenStore.getAccessToken();
}

/**
 * The REST client's 401 hook: refresh and publish the new session. A call refused with a token that a
 * finished refresh has already replaced just retries: calls answered after the refresh settled would
 * otherwise each start another one.
 */
export async function onUnauthorized(refusedToken: string | null = null): Promise<void> {
  if (refusedToken !== null && !flight) {
    const current = await TokenStore.get();
    if (current && current.accessToken !== refusedToken && !(await TokenStore.isExpired())) return;
  }
  const r = await refreshToken();
  if (r.data.session) await setSession(r.data.session);
}

/** Last user copy kept apart from the session, for getUserData's offline start. */
export const lastUserId = (): Promise<string | null> => PersistentCache.get<string>(LAST_USER_KEY);

/** Start-up: a stored record becomes the session even when expired; the first call or tick refreshes it. */
export async function restoreSessionAtStart(): Promise<void> {
  if (TillDevice.isTill()) return setSession(null);
  const record = await TokenStore.get();
  await setSession(record ? sessionFromRecord(record) : null);
}
