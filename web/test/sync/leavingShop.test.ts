// Leaving a shop against the real schema, the real boot and the real engine bridge object: the
// engine double sends the outbox only when asked to catch up.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { LocalDbBoot } from "../../src/db/boot";
import { NativeSyncBridge } from "../../src/sync/nativeSyncBridge";
import { PendingWrites } from "../../src/sync/pendingWrites";
const countUnsentRows = (shopId: string) => PendingWrites.count(shopId);
import { createSyncLifecycle, type SyncLifecycle } from "../../src/sync/syncLifecycle";

const A = "11111111-1111-4111-8111-111111111111";
const B = "22222222-2222-4222-8222-222222222222";

let d: NativeDouble;
let shop: string;
let engineSends: boolean;
let logged: unknown[][];
let life: SyncLifecycle;
let stop: () => void;

const outboxStatus = (shopId: string) =>
  (d.db.prepare("SELECT status FROM sync_outbox WHERE shop_id = ? ORDER BY id").all(shopId) as { status: string }[]).map((r) => r.status);

beforeEach(async () => {
  d = await bootedDouble();
  vi.useFakeTimers();
  const idle = (shopId: unknown) => ({ shopId, phase: "idle", readiness: "full", progress: 100, etaSeconds: null, pending: 0,
    conflicts: 0, lastSyncedAt: null, error: null, errorMessage: null, retryAt: null });
  for (const cmd of ["sync_set_auth", "sync_deactivate", "sync_kick"]) d.handlers.set(cmd, () => null);
  d.handlers.set("sync_activate", (a) => idle(a.shopId));
  d.handlers.set("sync_catch_up", (a) => {
    if (engineSends) {
      setTimeout(() => {
        d.db.prepare("UPDATE sync_outbox SET status = 'syncing' WHERE shop_id = ? AND status = 'pending'").run(a.shopId);
        d.emitEvent("sync:status", { ...idle(a.shopId), phase: "syncing" });
      }, 200);
      setTimeout(() => d.db.prepare("UPDATE sync_outbox SET status = 'synced' WHERE shop_id = ? AND status = 'syncing'").run(a.shopId), 1_000);
    }
    return null;
  });
  const insert = d.db.prepare("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status) VALUES (?, 'customers', 'upsert', ?, '{}', ?)");
  insert.run(A, "c1", "pending");
  insert.run(A, "c2", "pending");
  insert.run(A, "c3", "conflict");
  insert.run(B, "c4", "failed");
  shop = A;
  logged = [];
  life = createSyncLifecycle({
    bridge: NativeSyncBridge,
    onRealtimeMessage: () => {},
    boot: () => LocalDbBoot.ensure(),
    session: () => ({ userId: "u1" }),
    shopId: () => shop,
    auth: () => ({ accessToken: "tok", expiresAt: null }),
    refused: async () => {},
    useUser: async () => false,
    reload: () => {},
    onInputsChanged: () => () => {},
    onWake: () => () => {},
    statusSink: () => {},
    statusError: () => {},
    pendingCount: countUnsentRows,
    tablesChanged: () => {},
    logError: (...a) => logged.push(a),
  });
  stop = life.start();
  await vi.advanceTimersByTimeAsync(0);
  expect(life.activeShopId()).toBe(A);
});
afterEach(() => {
  stop();
  vi.useRealTimers();
  d.close();
});

/** Switches to B; gives how long the switch took. */
async function switchToB(): Promise<number> {
  shop = B;
  const t0 = Date.now();
  let took = -1;
  void life.reconcileNow().then(() => (took = Date.now() - t0));
  await vi.advanceTimersByTimeAsync(6_000);
  expect(life.activeShopId()).toBe(B);
  return took;
}

describe("leaving a shop", () => {
  it("counts only the shop's pending and syncing rows", async () => {
    expect([await countUnsentRows(A), await countUnsentRows(B)]).toEqual([2, 0]);
  });

  it("sends the old shop's outbox before activating the new one", async () => {
    engineSends = true;
    expect(await switchToB()).toBe(1_400);
    expect(outboxStatus(A)).toEqual(["synced", "synced", "conflict"]);
    expect(logged).toEqual([]);
  });

  it("gives up after 5 s and leaves the rows in the outbox", async () => {
    engineSends = false;
    expect(await switchToB()).toBe(5_000);
    expect(outboxStatus(A)).toEqual(["pending", "pending", "conflict"]);
    expect(logged).toEqual([["[SyncLifecycle] left with unsent writes", A, "timeout", null]]);
    const order = d.calls.map((c) => c.cmd).filter((c) => c.startsWith("sync_activate") || c === "sync_catch_up");
    expect(order).toEqual(["sync_activate", "sync_catch_up", "sync_activate"]);
  });
});
