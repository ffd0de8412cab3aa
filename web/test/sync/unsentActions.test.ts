import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UnsentActions } from "../../src/sync/unsentActions";
import { useUnsentStore } from "../../src/sync/unsentStore";
import { useShopStore } from "../../src/identity/shopStore";
import { useSyncStatusStore } from "../../src/sync/syncStatusStore";
import { localWriteBus } from "../../src/db/buses";
import { resetAllStores } from "../../src/state/resets";
import type { UnsentRow } from "../../src/sync/unsent";
import type { FlushOutcome } from "../../src/sync/desktopSync";
import type { SyncStatus } from "../../src/sync/syncStatus";

// A fake outbox: rows per shop that the fake flush removes (or not) as the test says.
let rows: UnsentRow[];
let loads: number;
let flushes: string[][];
let flushPlan: (ids: string[], onShop?: (id: string) => void) => Promise<FlushOutcome[]>;
let errors: string[];

const waiting = (shop: string, n = 1, table = "customers"): UnsentRow => ({
  shop_id: shop, shop_name: `Shop ${shop}`, table_name: table, status: "pending", n, oldest: new Date().toISOString(), value: null,
});
const refused = (shop: string, status = "conflict"): UnsentRow => ({ ...waiting(shop), status });
const outcome = (shopId: string, result: FlushOutcome["result"]): FlushOutcome => ({ shopId, result, error: null });
/** A flush that reports `result` per shop and, for "sent", empties that shop's waiting rows. */
const flushAs = (results: Record<string, FlushOutcome["result"]>) => async (ids: string[], onShop?: (id: string) => void) => {
  const out: FlushOutcome[] = [];
  for (const id of ids) {
    onShop?.(id);
    await Promise.resolve();
    const result = results[id] ?? "sent";
    if (result === "sent") rows = rows.filter((r) => r.shop_id !== id || r.status !== "pending");
    out.push(outcome(id, result));
  }
  return out;
};
const step = () => useUnsentStore.getState().check?.step ?? null;
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  resetAllStores();
  rows = [];
  loads = 0;
  flushes = [];
  errors = [];
  flushPlan = flushAs({});
  useShopStore.setState({ shopId: "A" });
  UnsentActions.configure({
    enabled: true,
    loadRows: async () => {
      loads += 1;
      return rows.map((r) => ({ ...r }));
    },
    flush: (ids, onShop) => {
      flushes.push(ids);
      return flushPlan(ids, onShop);
    },
    logError: (what) => errors.push(what),
  });
});
afterEach(() => {
  UnsentActions.cancelCheck();
  vi.useRealTimers();
});

describe("the sign-out check", () => {
  it("lets sign-out through at once when nothing waits, and always when disabled", async () => {
    expect(await UnsentActions.confirmSignOut()).toBe(true);
    expect(flushes).toEqual([]);
    rows = [waiting("A")];
    UnsentActions.configure({ enabled: false });
    expect(await UnsentActions.confirmSignOut()).toBe(true);
    expect(useUnsentStore.getState().check).toBeNull();
    UnsentActions.configure({ enabled: true });
  });

  it("opens at 'stuck' without sending when only refused rows are left; Sign out answers true", async () => {
    rows = [refused("A"), refused("A", "failed")];
    const answer = UnsentActions.confirmSignOut();
    await settle();
    expect(step()).toBe("stuck");
    expect(flushes).toEqual([]);
    expect(await Promise.race([UnsentActions.confirmSignOut(), Promise.resolve("open")])).toBe(false);
    UnsentActions.signOutAnyway();
    expect(await answer).toBe(true);
    expect(useUnsentStore.getState().check).toBeNull();
  });

  it("says offline after a failed send, and Try again repeats it until everything is sent", async () => {
    rows = [waiting("A", 2), waiting("B", 1)];
    flushPlan = flushAs({ A: "offline", B: "timeout" });
    const answer = UnsentActions.confirmSignOut();
    await settle();
    expect(flushes).toEqual([["A", "B"]]);
    expect(step()).toBe("offline");
    UnsentActions.signOutAnyway(); // not offered while offline
    expect(step()).toBe("offline");

    flushPlan = flushAs({});
    void UnsentActions.retryCheck();
    expect(step()).toBe("sending");
    await settle();
    expect(flushes).toEqual([["A", "B"], ["A", "B"]]);
    expect(step()).toBe("done");
    let answered: boolean | null = null;
    void answer.then((v) => (answered = v));
    await vi.advanceTimersByTimeAsync(699);
    expect(answered).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(answered).toBe(true);
  });

  it("names each shop as it is sent", async () => {
    rows = [waiting("A"), waiting("B", 3)];
    const seen: (string | null)[] = [];
    const off = useUnsentStore.subscribe((s) => {
      const shop = s.check?.sendingShop ?? null;
      if (s.check?.step === "sending" && seen[seen.length - 1] !== shop) seen.push(shop);
    });
    void UnsentActions.confirmSignOut();
    await settle();
    off();
    expect(seen).toEqual(["Shop A", "Shop B"]);
  });

  it("ends at 'failed' when a shop errs, with Sign out anyway answering true", async () => {
    rows = [waiting("A")];
    flushPlan = flushAs({ A: "error" });
    const answer = UnsentActions.confirmSignOut();
    await settle();
    expect(step()).toBe("failed");
    UnsentActions.signOutAnyway();
    expect(await answer).toBe(true);
  });

  it("a throwing flush is logged and ends at 'failed', not offline", async () => {
    rows = [waiting("A")];
    flushPlan = () => Promise.reject(new Error("chain broke"));
    void UnsentActions.confirmSignOut();
    await settle();
    expect(step()).toBe("failed");
    expect(errors).toEqual(["[Unsent] signOut flush"]);
  });

  it("blocks a shop that is no longer the person's and stops at 'stuck' when nothing else waits", async () => {
    rows = [waiting("B", 2), waiting("A")];
    flushPlan = flushAs({ B: "no_access" });
    const answer = UnsentActions.confirmSignOut();
    await settle();
    expect(useUnsentStore.getState().check).toEqual({ step: "stuck", sendingShop: null, blockedShops: ["B"] });
    UnsentActions.cancelCheck();
    expect(await answer).toBe(false);
  });

  it("drops the result of an attempt whose dialog was cancelled", async () => {
    rows = [waiting("A")];
    let release!: () => void;
    flushPlan = (ids) => new Promise((r) => (release = () => r(ids.map((id) => outcome(id, "sent")))));
    const answer = UnsentActions.confirmSignOut();
    await settle();
    expect(step()).toBe("sending");
    UnsentActions.cancelCheck();
    expect(await answer).toBe(false);
    rows = [];
    const loadsBefore = loads;
    release();
    await vi.advanceTimersByTimeAsync(1000);
    expect(useUnsentStore.getState().check).toBeNull();
    expect(loads).toBe(loadsBefore);
    // and a new sign-out starts cleanly
    expect(await UnsentActions.confirmSignOut()).toBe(true);
  });

  it("a store reset answers an open check instead of leaving sign-out waiting", async () => {
    rows = [refused("A")];
    const answer = UnsentActions.confirmSignOut();
    await settle();
    resetAllStores();
    expect(await answer).toBe(false);
    expect(useUnsentStore.getState().check).toBeNull();
  });
});

describe("sendNow", () => {
  it("flushes the waiting shops and keeps the worst result while something is left", async () => {
    rows = [waiting("A"), waiting("B"), refused("C")];
    flushPlan = flushAs({ A: "timeout", B: "offline" });
    const sending: boolean[] = [];
    const off = useUnsentStore.subscribe((s, prev) => s.sending !== prev.sending && sending.push(s.sending));
    expect(await UnsentActions.sendNow()).toBe("offline");
    off();
    expect(flushes).toEqual([["A", "B"]]);
    expect(sending).toEqual([true, false]);
    expect(useUnsentStore.getState().lastResult).toBe("offline");

    flushPlan = flushAs({});
    expect(await UnsentActions.sendNow()).toBeNull();
    expect(useUnsentStore.getState()).toMatchObject({ lastResult: null, sending: false });
    expect(useUnsentStore.getState().summary).toMatchObject({ waiting: 0, stuck: 1 });
  });

  it("does nothing when nothing waits, and reports 'error' when the flush throws", async () => {
    expect(await UnsentActions.sendNow()).toBeNull();
    expect(flushes).toEqual([]);
    rows = [waiting("A")];
    flushPlan = () => Promise.reject(new Error("x"));
    expect(await UnsentActions.sendNow()).toBe("error");
    expect(errors).toEqual(["[Unsent] sendNow"]);
    expect(useUnsentStore.getState().sending).toBe(false);
  });

  it("a second send while one runs does not flush again", async () => {
    rows = [waiting("A")];
    let release!: () => void;
    flushPlan = (ids) => new Promise((r) => (release = () => r(ids.map((id) => outcome(id, "timeout")))));
    const first = UnsentActions.sendNow();
    const second = UnsentActions.sendNow();
    await settle();
    expect(await second).toBeNull();
    release();
    expect(await first).toBe("timeout");
    expect(flushes).toHaveLength(1);
  });
});

describe("tracking", () => {
  const status = (patch: Partial<SyncStatus>): SyncStatus => ({
    shopId: "A", phase: "ready", readiness: "full", progress: 100, etaSeconds: null, pending: 0, conflicts: 0,
    lastSyncedAt: null, error: null, errorMessage: null, retryAt: null, ...patch,
  });

  it("refreshes 400 ms after the last trigger, on the triggers that matter, and every 30 s", async () => {
    rows = [waiting("A")];
    const stop = UnsentActions.start();
    await vi.advanceTimersByTimeAsync(399);
    expect(loads).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(loads).toBe(1);
    expect(useUnsentStore.getState().summary.waiting).toBe(1);

    // a burst of writes is one refresh
    for (let i = 0; i < 5; i++) {
      localWriteBus.signal("A");
      await vi.advanceTimersByTimeAsync(300);
    }
    await vi.advanceTimersByTimeAsync(400);
    expect(loads).toBe(2);

    useSyncStatusStore.setState({ status: status({ pending: 0 }) }); // shop id changed (from none)
    await vi.advanceTimersByTimeAsync(400);
    useSyncStatusStore.setState({ status: status({ pending: 0, progress: 50, phase: "syncing" }) }); // nothing counted changed
    await vi.advanceTimersByTimeAsync(400);
    expect(loads).toBe(3);
    useSyncStatusStore.setState({ status: status({ conflicts: 1 }) });
    await vi.advanceTimersByTimeAsync(400);
    useShopStore.setState({ shopId: "B" });
    await vi.advanceTimersByTimeAsync(400);
    expect(loads).toBe(5);
    expect(useUnsentStore.getState().summary.shops[0]!.shopId).toBe("A");

    await vi.advanceTimersByTimeAsync(30_000);
    expect(loads).toBe(6);
    stop();
    localWriteBus.signal("A");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(loads).toBe(6);
  });

  it("a failing load is logged and keeps the old summary; an empty one clears the last result", async () => {
    rows = [waiting("A", 4)];
    await UnsentActions.refresh();
    useUnsentStore.setState({ lastResult: "offline" });
    UnsentActions.configure({ loadRows: () => Promise.reject(new Error("db")) });
    expect((await UnsentActions.refresh()).waiting).toBe(4);
    expect(errors).toEqual(["[Unsent] refresh"]);
    expect(useUnsentStore.getState().lastResult).toBe("offline");
    UnsentActions.configure({ loadRows: async () => [] });
    await UnsentActions.refresh();
    expect(useUnsentStore.getState()).toMatchObject({ lastResult: null, summary: { waiting: 0 } });
  });
});
