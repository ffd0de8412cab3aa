// DesktopSync's own wiring over the engine bridge: the holders it reads and writes, the manual retry.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setSession } from "../../src/identity/session";
import { useShopAccessStore } from "../../src/identity/shopAccess";
import { useShopStore } from "../../src/identity/shopStore";
import { createTillKey, memoryTillKeyVault } from "../../src/identity/tillKey";
import { TillLogin } from "../../src/identity/tillLogin";
import { useTillStore } from "../../src/identity/tillStore";
import { Storage } from "../../src/db/storage";
import { TokenStore, sessionFromRecord } from "../../src/identity/tokenStore";
import { DesktopSync, RETRY_PENDING_MS } from "../../src/sync/desktopSync";
import { useSyncStatusStore } from "../../src/sync/syncStatusStore";
import { useAuthStore } from "../../src/state/auth";
import { useRolesPermissionsStore } from "../../src/staff/rolesStore";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { idToken } from "../support/storage";
// Hands the engine's status errors to the shop-access rules and the till, as the page's root does.
import "../../src/app/sessionLifecycle";

const A = "11111111-1111-4111-8111-111111111111";
const B = "22222222-2222-4222-8222-222222222222";
const statusOf = (shopId: unknown, over: Record<string, unknown> = {}) => ({ shopId, phase: "idle", readiness: "none", progress: 0,
  etaSeconds: null, pending: 0, conflicts: 0, lastSyncedAt: null, error: null, errorMessage: null, retryAt: null, ...over });

let d: NativeDouble;
let stop: () => void;
let catchUpFails: boolean;
const cmds = (name: string) => d.calls.filter((c) => c.cmd === name).map((c) => c.args as Record<string, unknown>);

async function signIn(token: string): Promise<void> {
  const record = { accessToken: token, refreshToken: "r", idToken: idToken({ sub: "u1" }), expiresAt: Date.now() + 3_600_000 };
  await TokenStore.save(record);
  await setSession(sessionFromRecord(record));
}

beforeEach(async () => {
  d = await bootedDouble();
  vi.useFakeTimers();
  catchUpFails = false;
  for (const cmd of ["sync_set_auth", "sync_deactivate", "sync_kick"]) d.handlers.set(cmd, () => null);
  d.handlers.set("sync_activate", (a) => statusOf(a.shopId));
  d.handlers.set("sync_catch_up", () => {
    if (catchUpFails) throw new Error("sync not configured");
    return null;
  });
  useSyncStatusStore.setState({ status: null, retryPending: false });
  useShopAccessStore.setState({ lostShopIds: [] });
  useShopStore.setState({ shopId: A, shop: { id: A }, currency: "NGN" });
  await signIn("tok-1");
  stop = DesktopSync.start();
  await vi.advanceTimersByTimeAsync(0);
});
afterEach(async () => {
  stop();
  useShopStore.setState({ shopId: null, shop: null });
  await DesktopSync.reconcileNow(); // leaves the engine idle for the next test's page
  vi.useRealTimers();
  d.close();
});

describe("DesktopSync", () => {
  it("activates the selected shop with the stored token, and follows a change of shop or token", async () => {
    expect(cmds("sync_set_auth").at(-1)).toEqual({ accessToken: "tok-1", expiresAt: expect.any(Number) });
    expect(cmds("sync_activate")).toEqual([{ shopId: A }]);
    expect(useSyncStatusStore.getState().status).toMatchObject({ shopId: A });
    // The person's own database is open, so the dashboard stops waiting for it.
    expect(useAuthStore.getState().databaseUserId).toBe("u1");

    useShopStore.getState().setShop({ id: B });
    await vi.advanceTimersByTimeAsync(0);
    expect(cmds("sync_activate")).toEqual([{ shopId: A }, { shopId: B }]);
    await signIn("tok-2");
    await vi.advanceTimersByTimeAsync(0);
    expect(cmds("sync_set_auth").at(-1)).toMatchObject({ accessToken: "tok-2" });
    expect(cmds("sync_activate")).toHaveLength(2);
  });

  it("a refusal in a status marks the shop as lost; other errors do not", async () => {
    d.emitEvent("sync:status", statusOf(A, { phase: "error", error: "http_500:boom" }));
    expect(useShopAccessStore.getState().lostShopIds).toEqual([]);
    d.emitEvent("sync:status", statusOf(A, { phase: "error", error: "http_403:shop_access_denied" }));
    expect(useShopAccessStore.getState().lostShopIds).toEqual([A]);
    expect(useSyncStatusStore.getState().status?.error).toBe("http_403:shop_access_denied");
  });

  it("retryNow shows as waiting until a status arrives, 15 s pass, or the request fails", async () => {
    await DesktopSync.retryNow();
    expect(useSyncStatusStore.getState().retryPending).toBe(true);
    d.emitEvent("sync:status", statusOf(A, { phase: "syncing" }));
    expect(useSyncStatusStore.getState().retryPending).toBe(false);

    await DesktopSync.retryNow();
    await vi.advanceTimersByTimeAsync(RETRY_PENDING_MS - 1);
    expect(useSyncStatusStore.getState().retryPending).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(useSyncStatusStore.getState().retryPending).toBe(false);

    catchUpFails = true;
    await DesktopSync.retryNow();
    expect(useSyncStatusStore.getState().retryPending).toBe(false);
    expect(cmds("sync_catch_up")).toHaveLength(3);
  });

  it("rights downloaded for the open shop empty the cached role rights; other tables and shops leave them", () => {
    const cached = { r1: [{ resource: "sales", actions_mask: 1, view_own_records: false, read_window_hours: null }] };
    useRolesPermissionsStore.setState({ rolePermissionsCache: cached });
    d.emitEvent("sync:changed", { shopId: A, tables: ["inventory", "roles"] });
    d.emitEvent("sync:changed", { shopId: B, tables: ["role_permissions"] });
    expect(useRolesPermissionsStore.getState().rolePermissionsCache).toEqual(cached);
    d.emitEvent("sync:changed", { shopId: A, tables: ["sales", "role_permissions"] });
    expect(useRolesPermissionsStore.getState().rolePermissionsCache).toEqual({});
  });

  // A till at rest makes no REST calls of its own: the engine's refusal is how it hears it was removed.
  it.each([
    [true, "http_401:device_removed", "removed"],
    [true, "http_401:invalid_token", null],
    [true, "http_403:shop_access_denied", null],
    [false, "http_401:device_removed", null],
  ])("paired %s, the engine refused with %s: till lost %s", async (paired, error, lost) => {
    TillLogin.configure(createTillKey(memoryTillKeyVault()), Storage);
    useTillStore.setState({ lost: null, retry: "idle" });
    const session = { deviceId: "d1", shopId: A, locationId: null, deviceToken: "till-device", deviceName: "Front till" };
    const login = { loginId: "l1", accessToken: "till-token", accessExpiresAt: new Date(Date.now() + 3_600_000).toISOString(), refreshToken: "r" };
    if (paired) await TillLogin.save(login, session);
    try {
      d.emitEvent("sync:status", statusOf(A, { phase: "syncing", error }));
      expect(useTillStore.getState().lost).toBe(lost);
    } finally {
      await TillLogin.forget();
    }
  });
});
