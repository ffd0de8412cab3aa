// The paired till's login: its stored record, its access token and the signed refresh, its lost
// states and the retry after loss. Page thread only. One instance per page (`TillLogin`); the record
// lives in local storage, so other windows of the program share it.
import { TillsApi } from "../api/endpoints";
import { Storage } from "../db/storage";
import { OutboxTurn } from "../sync/outboxTurn";
import type { TillKey } from "./tillKey";
import {
  TILL_KEPT_DATABASE_KEY, TILL_RECORD_KEY, asTillLogin, databaseIdOf, expiresAtMs, isDatabaseId, parseTillRecord, type TillLoginData,
  type TillRecord,
} from "./tillRecord";
import { TILL_REFRESH_EARLY_MS, TillMessages } from "./tillRules";
import { TillDevice } from "./tillDevice";
import { useTillStore, type TillLostReason, type TillSession } from "./tillStore";

/** Where the record is kept; the local-storage wrapper in the program. */
export interface TillRecordVault {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface TillLoginDeps {
  refresh: (loginId: string, refreshToken: string, ts: number, signature: string) => Promise<unknown>;
  now: () => number;
}

const DEFAULT_DEPS: TillLoginDeps = {
  refresh: (loginId, refreshToken, ts, signature) => TillsApi.refresh(loginId, refreshToken, ts, signature),
  now: () => Date.now(),
};

function apiCode(error: unknown): { status: number; code: string; message: string } | null {
  if (typeof error !== "object" || error === null) return null;
  const e = error as { name?: unknown; status?: unknown; code?: unknown; message?: unknown };
  if (e.name !== "ApiError" || typeof e.status !== "number") return null;
  return { status: e.status, code: typeof e.code === "string" ? e.code : "", message: typeof e.message === "string" ? e.message : "" };
}

/** The lost reason a refused refresh means, or null when the refusal is not about the till itself. */
export function lostReasonOf(error: unknown): TillLostReason | null {
  const e = apiCode(error);
  if (!e || e.status !== 401) return null;
  if (e.code === "device_removed" || e.code === "pairing_invalid") return "removed";
  if (e.code === "bad_signature") return /clock/i.test(e.message) ? "clock" : "key";
  return null;
}

export function createTillLogin(deps: TillLoginDeps = DEFAULT_DEPS) {
  let key: TillKey | null = null;
  let vault: TillRecordVault = Storage;
  let record: TillRecord | null = null;
  let flight: Promise<string | null> | null = null;
  let refused = false;

  function publish(): void {
    const paired = record !== null;
    TillDevice.set(paired);
    OutboxTurn.require(paired);
    useTillStore.setState({ loaded: true, session: record?.session ?? null });
  }

  async function store(r: TillRecord): Promise<void> {
    await vault.setItem(TILL_RECORD_KEY, JSON.stringify(r));
  }

  const tokenLeft = (login: TillLoginData): number => (expiresAtMs(login) ?? -Infinity) - deps.now();

  /**
   * `always`: ask the server whatever the token's time left. `answered401`: the token a 401 answered;
   * unless another window has replaced it meanwhile, it is refreshed however fresh it looks.
   */
  async function runRefresh(always: boolean, answered401: string | null): Promise<string | null> {
    if (!record || !key) return null;
    // Another window may have refreshed the same login already.
    const again = parseTillRecord(await vault.getItem(TILL_RECORD_KEY));
    if (record && again && again.login.loginId === record.login.loginId) record = { ...record, login: again.login };
    if (!record) return null;
    const spent = always || (answered401 !== null && record.login.accessToken === answered401);
    if (!spent && tokenLeft(record.login) > TILL_REFRESH_EARLY_MS) return record.login.accessToken;
    const { loginId, refreshToken, accessToken } = record.login;
    try {
      const ts = deps.now();
      const signature = await key.sign(TillMessages.refresh(loginId, ts));
      const login = asTillLogin(await deps.refresh(loginId, refreshToken, ts, signature));
      if (!login) return accessToken;
      if (!record || record.login.loginId !== loginId) return login.accessToken;
      record = { ...record, login };
      await store(record);
      return login.accessToken;
    } catch (error) {
      const reason = lostReasonOf(error);
      if (reason) {
        refused = true;
        useTillStore.setState({ lost: reason });
        return null;
      }
      // Offline or a server fault: the old token may still work, and the next use tries again.
      return accessToken;
    }
  }

  function shared(always: boolean, answered401: string | null): Promise<string | null> {
    if (!flight) {
      const p = runRefresh(always, answered401);
      flight = p;
      void p.finally(() => {
        if (flight === p) flight = null;
      });
    }
    return flight;
  }

  const api = {
    configure(k: TillKey, v: TillRecordVault = Storage): void {
      key = k;
      vault = v;
    },

    async load(): Promise<TillRecord | null> {
      record = parseTillRecord(await vault.getItem(TILL_RECORD_KEY));
      publish();
      return record;
    },

    isPaired: (): boolean => record !== null,
    session: (): TillSession | null => record?.session ?? null,
    /** The id of the till's own database while paired, else null. */
    fileId: (): string | null => (record ? databaseIdOf(record) : null),
    key: (): TillKey | null => key,

    /** A new pairing; it takes over a database an earlier pairing left with changes unsent. */
    async save(login: TillLoginData, session: TillSession): Promise<void> {
      const kept = await vault.getItem(TILL_KEPT_DATABASE_KEY);
      record = isDatabaseId(kept) ? { login, session, fileId: kept } : { login, session };
      await store(record);
      // Only once the record names the database is the hand-over note gone.
      if (kept !== null) await vault.removeItem(TILL_KEPT_DATABASE_KEY);
      publish();
      useTillStore.setState({ lost: null, retry: "idle" });
    },

    async updateSession(session: TillSession): Promise<void> {
      if (!record) return;
      record = { ...record, session };
      await store(record);
      publish();
    },

    /** Null when not paired or while lost; refreshed first when a minute or less is left. */
    async accessToken(): Promise<string | null> {
      if (!record || useTillStore.getState().lost !== null) return null;
      if (tokenLeft(record.login) > TILL_REFRESH_EARLY_MS) return record.login.accessToken;
      return api.refresh();
    },

    expiresAtMs: (): number | null => expiresAtMs(record?.login),

    /**
     * One refresh at a time; calls made while one runs share its answer. `refusedToken`: the token a
     * 401 answered, refreshed even while it looks fresh (a token refused by the server stays refused).
     */
    refresh: (refusedToken: string | null = null): Promise<string | null> => shared(false, refusedToken),

    lost(reason: TillLostReason): void {
      useTillStore.setState({ lost: reason });
    },

    /** After a loss: true when the till may carry on. */
    async retry(): Promise<boolean> {
      if (!record || useTillStore.getState().lost === null) return true;
      useTillStore.setState({ retry: "busy" });
      refused = false;
      // Asked of the server even while the token looks fresh: a till removed by its shop still holds
      // an unexpired token, and only the server can say whether it may carry on.
      await shared(true, null);
      if (!refused && record && tokenLeft(record.login) > TILL_REFRESH_EARLY_MS) {
        useTillStore.setState({ lost: null, retry: "idle" });
        return true;
      }
      useTillStore.setState({ retry: refused ? "refused" : "offline" });
      return false;
    },

    /**
     * Clears the record and the key pair: the computer is no longer a till. `keepDatabase`: the till's
     * database goes to the next pairing of this computer, with whatever it has not sent yet.
     */
    async forget(keepDatabase = false): Promise<void> {
      if (keepDatabase && record) await vault.setItem(TILL_KEPT_DATABASE_KEY, databaseIdOf(record));
      record = null;
      await vault.removeItem(TILL_RECORD_KEY);
      await key?.reset();
      publish();
      useTillStore.setState({ lost: null, retry: "idle" });
    },
  };
  return api;
}

export type TillLoginApi = ReturnType<typeof createTillLogin>;

export const TillLogin: TillLoginApi = createTillLogin();
