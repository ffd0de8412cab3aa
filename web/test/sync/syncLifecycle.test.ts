import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { localEventBus, localWriteBus } from "../../src/db/buses";
import type { SyncBridge, SyncChanged, SyncRealtime } from "../../src/sync/nativeSyncBridge";
import { createSyncLifecycle, KICK_AFTER_WRITE_MS, type SyncLifecycle, type SyncLifecycleDeps } from "../../src/sync/syncLifecycle";
import type { SyncStatus } from "../../src/sync/syncStatus";

const A = "shop-a";
const B = "shop-b";

const status = (shopId: string, over: Partial<SyncStatus> = {}): SyncStatus => ({
  shopId, phase: "ready", readiness: "full", progress: 100, etaSeconds: null, pending: 0, conflicts: 0,
  lastSyncedAt: null, error: null, errorMessage: null, retryAt: null, ...over,
});

/** The engine as the lifecycle sees it: every call recorded, events fired by the test. */
function fakeBridge() {
  const calls: string[] = [];
  const statusHandlers = new Set<(s: SyncStatus) => void>();
  let changed: ((c: SyncChanged) => void) | null = null;
  let authNeeded: (() => void) | null = null;
  let realtime: ((r: SyncRealtime) => void) | null = null;
  const rec = (name: string, arg?: unknown) => calls.push(arg === undefined ? name : `${name} ${String(arg)}`);
  const bridge: SyncBridge & { activateImpl: (shopId: string) => Promise<SyncStatus>; catchUpImpl: (shopId: string) => Promise<void> } = {
    activateImpl: async (shopId) => status(shopId, { phase: "idle" }),
    catchUpImpl: async () => {},
    configure: async () => void rec("configure"),
    setAuth: async (token) => void rec("setAuth", token),
    activate(shopId) {
      rec("activate", shopId);
      return bridge.activateImpl(shopId);
    },
    deactivate: async () => void rec("deactivate"),
    status: async () => null,
    ingest: async () => {},
    catchUp(shopId) {
      rec("catchUp", shopId);
      return bridge.catchUpImpl(shopId);
    },
    resync: async () => {},
    kick: async (shopId) => void rec("kick", shopId),
    listConflicts: async () => [],
    resolveConflict: async () => {},
    onStatus: async (h) => {
      statusHandlers.add(h);
      return () => statusHandlers.delete(h);
    },
    onChanged: async (h) => {
      changed = h;
      return () => (changed = null);
    },
    onAuthNeeded: async (h) => {
      authNeeded = h;
      return () => (authNeeded = null);
    },
    onRealtime: async (h) => {
      realtime = h;
      return () => (realtime = null);
    },
  };
  return {
    bridge,
    calls,
    emitStatus: (s: SyncStatus) => [...statusHandlers].forEach((h) => h(s)),
    emitChanged: (c: SyncChanged) => changed?.(c),
    emitAuthNeeded: () => authNeeded?.(),
    emitRealtime: (r: SyncRealtime) => realtime?.(r),
    listeners: () => statusHandlers.size,
  };
}

let fb: ReturnType<typeof fakeBridge>;
let shop: string | null;
let session: { userId: string } | null;
let pending: Map<string, number>;
let sunk: Array<SyncStatus | null>;
let errors: string[][];
let reported: Array<[string, string]>;
let frames: string[];
let inputsChanged: () => void;
let wake: () => void;
let deps: SyncLifecycleDeps;
let life: SyncLifecycle;
let stops: Array<() => void>;

beforeEach(() => {
  vi.useFakeTimers();
  fb = fakeBridge();
  shop = A;
  session = { userId: "u1" };
  pending = new Map();
  sunk = [];
  errors = [];
  reported = [];
  frames = [];
  stops = [];
  inputsChanged = () => {};
  wake = () => {};
  deps = {
    bridge: fb.bridge,
    onRealtimeMessage: (t) => frames.push(t),
    boot: vi.fn(async () => {}),
    session: () => session,
    shopId: () => shop,
    auth: () => ({ accessToken: "tok", expiresAt: 1 }),
    refused: vi.fn(async () => {}),
    useUser: vi.fn(async () => false),
    reload: vi.fn(),
    onInputsChanged: (cb) => ((inputsChanged = cb), () => (inputsChanged = () => {})),
    onWake: (cb) => ((wake = cb), () => (wake = () => {})),
    statusSink: (s) => sunk.push(s),
    statusError: (s, e) => reported.push([s, e]),
    pendingCount: async (s) => pending.get(s) ?? 0,
    tablesChanged: () => {},
    logError: (m, ...d) => errors.push([m, ...d.map(String)]),
  };
  life = createSyncLifecycle(deps);
});
afterEach(() => {
  for (const s of stops) s();
  vi.useRealTimers();
});

/** Starts the lifecycle and lets its wiring and first reconcile settle. */
async function started(): Promise<void> {
  stops.push(life.start());
  await vi.advanceTimersByTimeAsync(0);
}

const activations = () => fb.calls.filter((c) => c.startsWith("activate"));

describe("reconcile", () => {
  it("activates the selected shop once; selecting it again does nothing", async () => {
    await started();
    expect(fb.calls).toEqual(["setAuth tok", `activate ${A}`]);
    expect(sunk.at(-1)).toMatchObject({ shopId: A, phase: "idle" });
    fb.calls.length = 0;
    inputsChanged();
    await life.reconcileNow();
    expect(fb.calls).toEqual(["setAuth tok", "setAuth tok"]);
    expect(life.activeShopId()).toBe(A);
  });

  it("switching with unsent rows waits 5 s for them, asks for one catch-up, then activates the new shop", async () => {
    await started();
    pending.set(A, 3);
    shop = B;
    const done = life.reconcileNow();
    await vi.advanceTimersByTimeAsync(4_999);
    expect(activations()).toEqual([`activate ${A}`]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(activations()).toEqual([`activate ${A}`, `activate ${B}`]);
    expect(fb.calls.filter((c) => c.startsWith("catchUp"))).toEqual([`catchUp ${A}`]);
    expect(errors).toEqual([["[SyncLifecycle] left with unsent writes", A, "timeout", "null"]]);
    expect(fb.listeners()).toBe(1); // only the wiring's listener is left
  });

  // What the old shop's engine does while it is being left → how long the switch waits and what is logged.
  it.each([
    ["rows sent before the second poll", (): void => void setTimeout(() => pending.set(A, 0), 1_000), 1_400, null],
    ["engine offline with rows left", (): void => void setTimeout(() => fb.emitStatus(status(A, { phase: "offline", error: "offline" })), 300), 300, ["offline", "offline"]],
    ["shop refused", (): void => void setTimeout(() => fb.emitStatus(status(A, { phase: "error", error: "http_403:shop_access_denied" })), 300), 300, ["no_access", "http_403:shop_access_denied"]],
    ["other server error", (): void => void setTimeout(() => fb.emitStatus(status(A, { phase: "error", error: "http_500:boom" })), 300), 300, ["error", "http_500:boom"]],
    ["error status but the rows are gone", (): void => void setTimeout(() => { pending.set(A, 0); fb.emitStatus(status(A, { phase: "error", error: "http_500:x" })); }, 300), 300, null],
    ["a status of another shop is no answer", (): void => void setTimeout(() => fb.emitStatus(status(B, { phase: "offline", error: "offline" })), 300), 5_000, ["timeout", "null"]],
  ])("leaving a shop: %s", async (_label, engine, waitedMs, logged) => {
    await started();
    pending.set(A, 2);
    shop = B;
    engine();
    const t0 = Date.now();
    let switchedAt = -1;
    void life.reconcileNow().then(() => (switchedAt = Date.now() - t0));
    await vi.advanceTimersByTimeAsync(6_000);
    expect(switchedAt).toBe(waitedMs);
    expect(life.activeShopId()).toBe(B);
    expect(errors).toEqual(logged ? [["[SyncLifecycle] left with unsent writes", A, ...logged]] : []);
  });

  it("no shop: flushes, clears the status and deactivates; no session: deactivates without waiting", async () => {
    await started();
    pending.set(A, 1);
    setTimeout(() => pending.set(A, 0), 500);
    shop = null;
    const t0 = Date.now();
    await vi.advanceTimersByTimeAsync(0);
    const left = life.reconcileNow();
    await vi.advanceTimersByTimeAsync(700);
    await left;
    expect(Date.now() - t0).toBe(700);
    expect(fb.calls.slice(-2)).toEqual([`catchUp ${A}`, "deactivate"]);
    expect(sunk.at(-1)).toBeNull();
    expect(life.activeShopId()).toBeNull();

    shop = A;
    await life.reconcileNow();
    pending.set(A, 5);
    session = null;
    const t1 = Date.now();
    await life.reconcileNow();
    expect(Date.now()).toBe(t1);
    expect(fb.calls.at(-1)).toBe("deactivate");
    expect(sunk.at(-1)).toBeNull();
  });

  it("another user's database reloads the page instead of activating, and the leaving page does nothing more", async () => {
    // Open after the first call: a later reconcile on the leaving page would find it open.
    let switched = true;
    deps.useUser = vi.fn(async () => {
      const was = switched;
      switched = false;
      return was;
    });
    await started();
    expect(deps.reload).toHaveBeenCalledOnce();
    inputsChanged();
    await life.reconcileNow();
    expect(deps.useUser).toHaveBeenCalledOnce();
    expect(deps.reload).toHaveBeenCalledOnce();
    expect(activations()).toEqual([]);
  });

  it("a failed boot is retried by the next reconcile, and the wiring already answers token requests", async () => {
    let fail = true;
    deps.boot = vi.fn(async () => {
      if (fail) throw new Error("sync not configured");
    });
    await started();
    expect(activations()).toEqual([]);
    expect(errors[0]?.[0]).toBe("[SyncLifecycle] reconcile");
    fb.emitAuthNeeded();
    await vi.advanceTimersByTimeAsync(0);
    expect(fb.calls).toEqual(["setAuth tok"]);
    fail = false;
    await life.reconcileNow();
    expect(activations()).toEqual([`activate ${A}`]);
  });

  it("the engine asking again for the token it was handed has it refreshed as refused; a newer token is just handed over", async () => {
    let token = "tok";
    deps.auth = () => ({ accessToken: token, expiresAt: null });
    deps.refused = vi.fn(async (t: string) => {
      if (t === "tok") token = "tok-2";
    });
    await started();
    fb.calls.length = 0;

    // The server refused "tok" to the engine: refreshed, and the new token handed over.
    fb.emitAuthNeeded();
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.refused).toHaveBeenCalledWith("tok");
    expect(fb.calls).toEqual(["setAuth tok-2"]);

    // The page changed its token meanwhile (a REST call's refresh): the new one goes, nothing is refused.
    token = "tok-3";
    fb.emitAuthNeeded();
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.refused).toHaveBeenCalledTimes(1);
    expect(fb.calls).toEqual(["setAuth tok-2", "setAuth tok-3"]);

    // A refresh the server refused ends the session: no token, nothing handed over.
    deps.refused = vi.fn(async () => {
      token = "";
    });
    fb.emitAuthNeeded();
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.refused).toHaveBeenCalledWith("tok-3");
    expect(fb.calls).toEqual(["setAuth tok-2", "setAuth tok-3"]);
  });

  it("hands the engine no empty token when the page has none", async () => {
    deps.auth = () => null;
    await started();
    fb.emitAuthNeeded();
    await vi.advanceTimersByTimeAsync(0);
    expect(fb.calls.filter((c) => c.startsWith("setAuth"))).toEqual([]);
  });

  it("a failed activation is tried again by the next reconcile or wake for the same shop", async () => {
    let fail = 2;
    fb.bridge.activateImpl = async (s) => {
      if (fail-- > 0) throw "sync not configured";
      return status(s);
    };
    await started();
    expect(life.activeShopId()).toBeNull();
    await life.reconcileNow();
    expect(activations()).toHaveLength(2);
    wake();
    await vi.advanceTimersByTimeAsync(0);
    expect(activations()).toHaveLength(3);
    expect(life.activeShopId()).toBe(A);
    expect(sunk.at(-1)).toMatchObject({ shopId: A, phase: "ready" });
  });

  it("a status event that arrives before activate answers is kept over the answer", async () => {
    let answer!: (s: SyncStatus) => void;
    fb.bridge.activateImpl = () => new Promise((r) => (answer = r));
    await started();
    fb.emitStatus(status(A, { phase: "syncing", progress: 40 }));
    answer(status(A, { phase: "idle" }));
    await vi.advanceTimersByTimeAsync(0);
    expect(sunk).toEqual([expect.objectContaining({ phase: "syncing" })]);
  });
});

describe("events", () => {
  it("only the active shop's statuses, changes, writes and frames are handled", async () => {
    await started();
    const emitted: string[] = [];
    const off = localEventBus.on("customers", () => emitted.push("customers"));
    sunk.length = 0;

    fb.emitStatus(status(B, { phase: "error", error: "http_403:x" }));
    fb.emitChanged({ shopId: B, tables: ["customers"] });
    fb.emitRealtime({ shopId: B, messages: ["b1"] });
    localWriteBus.signal(B);
    await vi.advanceTimersByTimeAsync(KICK_AFTER_WRITE_MS);
    expect([sunk, reported, emitted, frames, fb.calls.filter((c) => c.startsWith("kick"))]).toEqual([[], [], [], [], []]);

    fb.emitStatus(status(A, { phase: "error", error: "http_404:gone" }));
    fb.emitChanged({ shopId: A, tables: ["customers"] });
    fb.emitRealtime({ shopId: A, messages: ["f1", "f2"] });
    localWriteBus.signal(A);
    await vi.advanceTimersByTimeAsync(KICK_AFTER_WRITE_MS);
    expect(sunk).toEqual([expect.objectContaining({ shopId: A })]);
    expect(reported).toEqual([[A, "http_404:gone"]]);
    expect(emitted).toEqual(["customers"]);
    expect(frames).toEqual(["f1", "f2"]);
    expect(fb.calls.at(-1)).toBe(`kick ${A}`);
    off();
  });

  it("wakes ask for a catch-up at most every 5 s; an early wake schedules exactly one for the end of the window", async () => {
    await started();
    const catchUps = () => fb.calls.filter((c) => c.startsWith("catchUp")).length;
    wake();
    expect(catchUps()).toBe(1);
    await vi.advanceTimersByTimeAsync(2_000);
    wake();
    await vi.advanceTimersByTimeAsync(1_000);
    wake();
    expect(catchUps()).toBe(1);
    await vi.advanceTimersByTimeAsync(1_999);
    expect(catchUps()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(catchUps()).toBe(2);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(catchUps()).toBe(2);
  });

  it("stop removes the wiring; a second start while started is a no-op", async () => {
    await started();
    const noop = life.start();
    noop();
    localWriteBus.signal(A);
    await vi.advanceTimersByTimeAsync(KICK_AFTER_WRITE_MS);
    expect(fb.calls.at(-1)).toBe(`kick ${A}`);
    localWriteBus.signal(A);
    stops.pop()!();
    localWriteBus.signal(A);
    fb.emitStatus(status(A));
    inputsChanged();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(fb.calls.filter((c) => c.startsWith("kick"))).toHaveLength(1);
    expect(fb.listeners()).toBe(0);
  });

  it("a burst of writes asks for one push once the writes pause, and a page writing without pause is pushed every 500 ms", async () => {
    await started();
    const kicks = () => fb.calls.filter((c) => c.startsWith("kick")).length;
    // A sale's writes, a few ms apart: nothing while they go on, one kick 30 ms after the last.
    for (let i = 0; i < 5; i++) {
      localWriteBus.signal(A);
      await vi.advanceTimersByTimeAsync(5);
    }
    expect(kicks()).toBe(0);
    await vi.advanceTimersByTimeAsync(KICK_AFTER_WRITE_MS - 6);
    expect(kicks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(kicks()).toBe(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(kicks()).toBe(1);

    // Writes every 20 ms for a second: kicks at 500 ms and 1,000 ms, the last covering the last write.
    for (let t = 0; t < 1_000; t += 20) {
      localWriteBus.signal(A);
      await vi.advanceTimersByTimeAsync(20);
      if (t === 460) expect(kicks()).toBe(1);
    }
    expect(kicks()).toBe(3);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(kicks()).toBe(3);
  });
});

describe("flush and syncNow", () => {
  it("flush sends the active shop, then activates and sends the other, and returns to the selected shop", async () => {
    await started();
    pending.set(B, 2);
    fb.bridge.catchUpImpl = async (s) => {
      if (s === B) setTimeout(() => pending.set(B, 0), 10_000);
    };
    const told: string[] = [];
    fb.calls.length = 0;
    const t0 = Date.now();
    let tookMs = -1;
    const outcomes = life.flush([B, A, B], (s) => told.push(s));
    void outcomes.then(() => (tookMs = Date.now() - t0));
    await vi.advanceTimersByTimeAsync(11_000);
    await expect(outcomes).resolves.toEqual([
      { shopId: A, result: "sent", error: null },
      { shopId: B, result: "sent", error: null },
    ]);
    expect(told).toEqual([A, B]);
    // Back to A at once: the shop just sent is not waited on again.
    expect(fb.calls).toEqual(["setAuth tok", `activate ${B}`, `catchUp ${B}`, "setAuth tok", `activate ${A}`]);
    expect(tookMs).toBe(10_500); // B's rows were gone at 10 s, seen by the 700 ms poll at 10.5 s
    expect(life.activeShopId()).toBe(A);
  });

  it("flush gives up on a shop after 45 s and still returns to the selected shop", async () => {
    await started();
    pending.set(B, 1);
    const outcomes = life.flush([B]);
    await vi.advanceTimersByTimeAsync(44_999);
    expect(activations()).toEqual([`activate ${A}`, `activate ${B}`]);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcomes).resolves.toEqual([{ shopId: B, result: "timeout", error: null }]);
    expect(activations().at(-1)).toBe(`activate ${A}`);
    expect(life.activeShopId()).toBe(A);
  });

  it("syncNow resolves after 30 s without an answer, or at the first newer sync", async () => {
    await started();
    fb.bridge.status = async (s) => status(s, { lastSyncedAt: 1_000 });
    let done = false;
    void life.syncNow().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    fb.emitStatus(status(A, { lastSyncedAt: 1_000, phase: "syncing" }));
    await vi.advanceTimersByTimeAsync(29_999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);

    done = false;
    void life.syncNow().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    fb.emitStatus(status(A, { lastSyncedAt: 2_000 }));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
    expect(fb.listeners()).toBe(1);
  });
});
