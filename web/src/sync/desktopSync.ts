// The desktop application's one sync lifecycle, over the shell's sync engine. Page thread only; it
// lives as long as the page, and the root layout starts it and stops its wiring.
import { LocalDbBoot } from "../db/boot";
import { invoke } from "../native/bridge";
import { accessTokenForRequest, onUnauthorized } from "../identity/session";
import { tillOrPersonUnauthorized } from "../identity/tillApi";
import { useShopStore } from "../identity/shopStore";
import { TillDevice } from "../identity/tillDevice";
import { tillSyncAuth, tillSyncSession } from "../identity/tillSync";
import { TokenStore } from "../identity/tokenStore";
import { useAuthStore } from "../state/auth";
import { log } from "../log";
import { RoleLoads } from "../staff/rolesStore";
import { NativeSyncBridge } from "./nativeSyncBridge";
import { PendingWrites } from "./pendingWrites";
import { useSyncStatusStore } from "./syncStatusStore";
import { createSyncLifecycle, type SyncAuth, type SyncSession } from "./syncLifecycle";
import { WsClient } from "./wsClient";
import { ServerFirst } from "../db/repo/serverFirst";

export type { FlushOutcome, FlushResult } from "./syncLifecycle";

/** A manual retry shows as waiting at most this long. */
export const RETRY_PENDING_MS = 15_000;

/** Where a paired till's session and token come from; the till's pairing fills these in. */
export const TillSyncSource = {
  session: tillSyncSession,
  auth: tillSyncAuth,
};

async function personAuth(): Promise<SyncAuth | null> {
  // Without stored tokens there is nothing to refresh (an offline start runs on the session copy).
  if ((await TokenStore.get()) === null) return null;
  const accessToken = await accessTokenForRequest();
  if (accessToken === null) return null;
  const record = await TokenStore.get();
  return { accessToken, expiresAt: typeof record?.expiresAt === "number" ? record.expiresAt : null };
}

function onInputsChanged(cb: () => void): () => void {
  let userId = useAuthStore.getState().session?.user.id ?? null;
  let token = useAuthStore.getState().session?.access_token ?? null;
  let shopId = useShopStore.getState().shopId;
  const offAuth = useAuthStore.subscribe((s) => {
    const u = s.session?.user.id ?? null;
    const t = s.session?.access_token ?? null;
    if (u === userId && t === token) return;
    userId = u;
    token = t;
    cb();
  });
  const offShop = useShopStore.subscribe((s) => {
    if (s.shopId === shopId) return;
    shopId = s.shopId;
    cb();
  });
  return () => {
    offAuth();
    offShop();
  };
}

function onWake(cb: () => void): () => void {
  if (typeof window === "undefined") return () => {};
  window.addEventListener("online", cb);
  window.addEventListener("focus", cb);
  return () => {
    window.removeEventListener("online", cb);
    window.removeEventListener("focus", cb);
  };
}

/** Whose database the page must have open: the paired till's own, else the signed-in person's. */
export function syncSession(): SyncSession | null {
  if (TillDevice.isTill()) return TillSyncSource.session();
  const s = useAuthStore.getState().session;
  return s ? { userId: s.user.id } : null;
}

async function useUser(userId: string): Promise<boolean> {
  const switched = await invoke("db_use_user", { userId });
  // Until then the page may still be on the guest database, where a write would never be sent.
  if (!switched) useAuthStore.setState({ databaseUserId: userId });
  return switched;
}

/** Who hears an error in the engine's status; the session lifecycle hands in its own when it loads. */
let statusErrorHandler: (shopId: string, error: string) => void = () => {};

const lifecycle = createSyncLifecycle({
  bridge: NativeSyncBridge,
  onRealtimeMessage: (text) => WsClient.dispatch(text),
  boot: () => LocalDbBoot.ensure(),
  session: syncSession,
  shopId: () => useShopStore.getState().shopId,
  auth: () => (TillDevice.isTill() ? TillSyncSource.auth() : personAuth()),
  refused: tillOrPersonUnauthorized(onUnauthorized),
  useUser,
  reload: () => window.location.reload(),
  onInputsChanged,
  onWake,
  statusSink: (status) => useSyncStatusStore.setState({ status, retryPending: false }),
  statusError: (shopId, error) => statusErrorHandler(shopId, error),
  pendingCount: (shopId) => PendingWrites.count(shopId),
  // Rights edited on another device reach the roles and staff screens through the engine's download.
  tablesChanged: (tables) => {
    if (tables.includes("role_permissions")) RoleLoads.forgetPermissions();
  },
  logError: (message, ...details) => log.error(message, ...details),
});

let retryTimer: ReturnType<typeof setTimeout> | null = null;

function setRetryPending(pending: boolean): void {
  if (retryTimer !== null) clearTimeout(retryTimer);
  retryTimer = pending ? setTimeout(() => setRetryPending(false), RETRY_PENDING_MS) : null;
  useSyncStatusStore.setState({ retryPending: pending });
}

export const DesktopSync = {
  start: (): (() => void) => lifecycle.start(),
  reconcileNow: (): Promise<void> => lifecycle.reconcileNow(),
  activeShopId: (): string | null => lifecycle.activeShopId(),
  /** Asks for a catch-up now; `retryPending` shows until a status arrives, 15 s pass or the ask fails. */
  async retryNow(): Promise<void> {
    if (lifecycle.activeShopId() === null) return;
    setRetryPending(true);
    try {
      await lifecycle.retryNow();
    } catch (e) {
      setRetryPending(false);
      log.error("[SyncLifecycle] retry", e);
    }
  },
  syncNow: (): Promise<void> => lifecycle.syncNow(),
  flush: lifecycle.flush,
  /** Replaces the one handler of the engine's status errors (a refusal of the shop among them). */
  setStatusErrorHandler(handler: (shopId: string, error: string) => void): void {
    statusErrorHandler = handler;
  },
};

// A server-first edit (a sale's edit or deletion) first has this engine push what the till holds.
ServerFirst.configure({ syncNow: () => lifecycle.syncNow() });
