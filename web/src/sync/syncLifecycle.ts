// Keeps the native sync engine pointed at the right user and shop. Page thread only: every handler,
// timer and the reconcile chain run there; reconciles and flushes never overlap (one chain).
// The lifecycle lives as long as the page; `start` gives the stop function that undoes its wiring.
import { localEventBus, localWriteBus } from "../db/buses";
import type { SyncBridge } from "./nativeSyncBridge";
import type { SyncStatus } from "./syncStatus";

export type FlushResult = "sent" | "timeout" | "offline" | "error" | "no_access";

export interface FlushOutcome {
  shopId: string;
  result: FlushResult;
  /** The engine's error code from the status that ended the wait, or null. */
  error: string | null;
}

export interface SyncSession {
  /** "" when the session names nobody. */
  userId: string;
}

export interface SyncAuth {
  accessToken: string | null;
  /** Milliseconds since the epoch, or null. */
  expiresAt: number | null;
}

type MaybeAsync<T> = T | Promise<T>;

export interface SyncLifecycleDeps {
  bridge: SyncBridge;
  /** Gets each realtime frame text, in order. */
  onRealtimeMessage(text: string): void;
  /** The start-up step; runs it once and forgets a failure so the next call tries again. */
  boot(): Promise<void>;
  session(): MaybeAsync<SyncSession | null>;
  shopId(): MaybeAsync<string | null>;
  auth(): MaybeAsync<SyncAuth | null>;
  /**
   * The server refused this token to the engine: refresh it as after a REST call's 401, so that a
   * session the backend ended ends here too, even when only the engine was talking to it.
   */
  refused(token: string): Promise<void>;
  /** Opens the user's database; true when that switched the open database. */
  useUser(userId: string): Promise<boolean>;
  reload(): void;
  /** Calls back when the session or the selected shop changes; gives the unsubscribe function. */
  onInputsChanged(cb: () => void): () => void;
  /** Calls back when the computer comes back online or the window regains focus. */
  onWake(cb: () => void): () => void;
  statusSink(status: SyncStatus | null): void;
  statusError(shopId: string, error: string): void;
  /** The shop's outbox rows still waiting ('pending' or 'syncing'). */
  pendingCount(shopId: string): Promise<number>;
  tablesChanged(tables: string[]): void;
  logError(message: string, ...details: unknown[]): void;
}

export interface SyncLifecycle {
  start(): () => void;
  reconcileNow(): Promise<void>;
  activeShopId(): string | null;
  retryNow(): Promise<void>;
  syncNow(): Promise<void>;
  flush(shopIds: string[], onShop?: (shopId: string) => void): Promise<FlushOutcome[]>;
}

export const LEAVE_FLUSH_MS = 5_000;
export const MULTI_FLUSH_MS = 45_000;
export const UNSENT_POLL_MS = 700;
export const WAKE_GAP_MS = 5_000;
export const SYNC_NOW_MS = 30_000;
/** Quiet after a local write before the engine is asked to push; a sale's writes come in a burst. */
export const KICK_AFTER_WRITE_MS = 30;
/** A page that writes without pause still has its rows pushed this soon after its first write. */
export const KICK_AT_MOST_AFTER_MS = 500;

/** An engine error code that names a refusal of the shop. */
export const SHOP_REFUSED = /^http_(403|404):/;

export function createSyncLifecycle(deps: SyncLifecycleDeps): SyncLifecycle {
  const { bridge } = deps;
  let active: string | null = null;
  let started = false;
  let chain: Promise<unknown> = Promise.resolve();
  let lastStatusShop: string | null = null;
  let flushing: string | null = null;
  // Set when activating the selected shop failed: the next reconcile (or wake) activates it again.
  let activationFailed = false;
  let lastCatchUpAt = Number.NEGATIVE_INFINITY;
  let wakeTimer: ReturnType<typeof setTimeout> | null = null;
  let kickTimer: ReturnType<typeof setTimeout> | null = null;
  let firstUnkickedWriteAt = 0;
  // Set once the page was asked to load again onto another person's database: the page goes on
  // running until the new one replaces it, and a reconcile there would find that database open, let
  // the dashboard and its device gate show on the leaving page and turn the engine from it.
  let leaving = false;

  const enqueue = <T>(step: () => Promise<T>): Promise<T> => {
    const run = chain.then(step);
    chain = run.catch(() => {});
    return run;
  };

  const forgetActive = async (): Promise<void> => {
    active = null;
    lastStatusShop = null;
    deps.statusSink(null);
    await bridge.deactivate();
  };

  // The token last handed to the engine. The engine drops a token only when the server refuses it
  // or it is about to expire, and the page's own check would already have refreshed one about to
  // expire: the engine asking again while the page still holds that very token means the server
  // refused it, and handing it back would only have it refused again on every retry.
  let handed: string | null = null;

  async function pushAuth(engineAsked = false): Promise<void> {
    try {
      let a = await deps.auth();
      if (engineAsked && a?.accessToken && a.accessToken === handed) {
        await deps.refused(a.accessToken);
        a = await deps.auth();
      }
      // No token: nobody is signed in on this page and the engine is deactivated for that; pushing
      // an empty token would only wipe one that was handed to the engine from elsewhere.
      if (!a?.accessToken) return;
      handed = a.accessToken;
      await bridge.setAuth(a.accessToken, a.expiresAt ?? null);
    } catch (e) {
      deps.logError("[SyncLifecycle] pushAuth", e);
    }
  }

  /** Subscribes to status events; the subscription may settle after the caller has already finished. */
  function listenStatus(handler: (s: SyncStatus) => void): { ready: Promise<void>; stop(): void } {
    let off: (() => void) | null = null;
    let stopped = false;
    const ready = bridge.onStatus(handler).then(
      (u) => {
        if (stopped) u();
        else off = u;
      },
      () => {},
    );
    return {
      ready,
      stop() {
        stopped = true;
        off?.();
        off = null;
      },
    };
  }

  async function waitForUnsent(shopId: string, limitMs: number): Promise<FlushOutcome> {
    const first = await deps.pendingCount(shopId).catch(() => null);
    if (first === 0) return { shopId, result: "sent", error: null };
    return new Promise<FlushOutcome>((resolve) => {
      let done = false;
      const finish = (result: FlushResult, error: string | null = null) => {
        if (done) return;
        done = true;
        clearInterval(poll);
        clearTimeout(limit);
        sub.stop();
        resolve({ shopId, result, error });
      };
      // A nonzero count runs `otherwise`; a failed count changes nothing.
      const check = (otherwise?: () => void) => {
        deps.pendingCount(shopId).then(
          (n) => {
            if (done) return;
            if (n === 0) finish("sent");
            else otherwise?.();
          },
          () => {},
        );
      };
      const poll = setInterval(() => check(), UNSENT_POLL_MS);
      const limit = setTimeout(() => finish("timeout"), limitMs);
      const sub = listenStatus((s) => {
        if (done || s.shopId !== shopId) return;
        if (s.phase === "offline") check(() => finish("offline", s.error));
        else if (s.phase === "error") check(() => finish(SHOP_REFUSED.test(s.error ?? "") ? "no_access" : "error", s.error));
        else check();
      });
      // A catch-up pushes the outbox too.
      void sub.ready.then(() => {
        if (!done) bridge.catchUp(shopId).catch(() => {});
      });
    });
  }

  async function flushBeforeLeaving(shopId: string): Promise<void> {
    if (shopId === flushing) return;
    try {
      const o = await waitForUnsent(shopId, LEAVE_FLUSH_MS);
      if (o.result !== "sent") deps.logError("[SyncLifecycle] left with unsent writes", o.shopId, o.result, o.error);
    } catch (e) {
      deps.logError("[SyncLifecycle] flushBeforeLeaving", e);
    }
  }

  async function reconcile(): Promise<void> {
    if (leaving) return;
    try {
      await deps.boot();
      const session = await deps.session();
      const shopId = await deps.shopId();
      if (!session) {
        activationFailed = false;
        if (active !== null) await forgetActive();
        return;
      }
      if (session.userId && (await deps.useUser(session.userId))) {
        leaving = true;
        deps.reload();
        return;
      }
      await pushAuth();
      if (!shopId) {
        activationFailed = false;
        if (active !== null) {
          await flushBeforeLeaving(active);
          await forgetActive();
        }
        return;
      }
      if (shopId === active) return;
      if (active !== null) await flushBeforeLeaving(active);
      active = shopId;
      lastStatusShop = null;
      activationFailed = false;
      let status: SyncStatus;
      try {
        status = await bridge.activate(shopId);
      } catch (e) {
        // Forgotten so that the next reconcile for this shop activates it again instead of idling.
        if (active === shopId) {
          active = null;
          activationFailed = true;
        }
        throw e;
      }
      // A status event that came in while activate was answering is newer than the answer.
      if (active === shopId && lastStatusShop !== shopId) deps.statusSink(status);
    } catch (e) {
      deps.logError("[SyncLifecycle] reconcile", e);
    }
  }

  const reconcileNow = (): Promise<void> => enqueue(reconcile);

  async function flushShops(shopIds: string[], onShop?: (shopId: string) => void): Promise<FlushOutcome[]> {
    const selected = active;
    const ids = [...new Set(shopIds)];
    if (selected !== null && ids.includes(selected)) ids.sort((a, b) => Number(b === selected) - Number(a === selected));
    const outcomes: FlushOutcome[] = [];
    let running = selected;
    try {
      await deps.boot();
      for (const id of ids) {
        onShop?.(id);
        if (id !== running && (await deps.pendingCount(id)) > 0) {
          await pushAuth();
          running = id;
          await bridge.activate(id);
        }
        outcomes.push(await waitForUnsent(id, MULTI_FLUSH_MS));
      }
    } catch (e) {
      deps.logError("[SyncLifecycle] flush", e);
      const message = e instanceof Error ? e.message : String(e);
      for (const id of ids.slice(outcomes.length)) outcomes.push({ shopId: id, result: "error", error: message });
    }
    if (running !== selected && running !== null) {
      // Back to the selected shop, without waiting again on the shop just sent.
      active = running;
      lastStatusShop = null;
      flushing = running;
      try {
        await reconcile();
      } finally {
        flushing = null;
      }
    }
    return outcomes;
  }

  function catchUpActive(): void {
    if (active === null) return;
    lastCatchUpAt = Date.now();
    bridge.catchUp(active).catch(() => {});
  }

  // A push started at once would read and mark the outbox while the page is still writing (the next
  // statements of the same sale, or the next sale): one kick once the writes pause is enough.
  function kickAfterWrites(shopId: string): void {
    const now = Date.now();
    if (kickTimer === null) firstUnkickedWriteAt = now;
    else clearTimeout(kickTimer);
    const wait = Math.max(0, Math.min(KICK_AFTER_WRITE_MS, firstUnkickedWriteAt + KICK_AT_MOST_AFTER_MS - now));
    kickTimer = setTimeout(() => {
      kickTimer = null;
      if (shopId !== active) return;
      bridge.kick(shopId).catch((e) => deps.logError("[SyncLifecycle] kick", e));
    }, wait);
  }

  function onWake(): void {
    if (active === null) {
      if (activationFailed) void reconcileNow();
      return;
    }
    const since = Date.now() - lastCatchUpAt;
    if (since >= WAKE_GAP_MS) {
      catchUpActive();
      return;
    }
    if (wakeTimer !== null) return;
    wakeTimer = setTimeout(() => {
      wakeTimer = null;
      catchUpActive();
    }, WAKE_GAP_MS - since);
  }

  async function wire(): Promise<() => void> {
    const offs: Array<() => void> = [];
    const undo = () => {
      for (const off of offs.splice(0)) off();
      if (wakeTimer !== null) clearTimeout(wakeTimer);
      wakeTimer = null;
      if (kickTimer !== null) clearTimeout(kickTimer);
      kickTimer = null;
    };
    offs.push(
      localWriteBus.on((shopId) => {
        if (shopId !== active) return;
        kickAfterWrites(shopId);
      }),
      deps.onWake(onWake),
    );
    const subs = await Promise.allSettled([
      bridge.onStatus((s) => {
        if (active === null || s.shopId !== active) return;
        lastStatusShop = s.shopId;
        deps.statusSink(s);
        if (s.error) deps.statusError(s.shopId, s.error);
      }),
      bridge.onChanged((c) => {
        if (active === null || c.shopId !== active) return;
        for (const t of c.tables) localEventBus.emit(t);
        deps.tablesChanged(c.tables);
      }),
      bridge.onAuthNeeded(() => void pushAuth(true)),
      bridge.onRealtime((r) => {
        if (active === null || r.shopId !== active) return;
        for (const m of r.messages) deps.onRealtimeMessage(m);
      }),
    ]);
    for (const s of subs) if (s.status === "fulfilled") offs.push(s.value);
    const failed = subs.find((s): s is PromiseRejectedResult => s.status === "rejected");
    if (failed) deps.logError("[SyncLifecycle] start", failed.reason);
    return undo;
  }

  return {
    start() {
      if (started) return () => {};
      started = true;
      let stopped = false;
      let unwire: (() => void) | null = null;
      // Wired before the boot can fail: a failed boot must not leave token requests unanswered.
      void wire()
        .then(
          (u) => {
            if (stopped) u();
            else unwire = u;
          },
          (e) => deps.logError("[SyncLifecycle] start", e),
        )
        .then(() => {
          if (!stopped) return reconcileNow();
        });
      const unsubscribe = deps.onInputsChanged(() => void reconcileNow());
      return () => {
        if (stopped) return;
        stopped = true;
        started = false;
        unwire?.();
        unsubscribe();
      };
    },
    reconcileNow,
    activeShopId: () => active,
    async retryNow() {
      if (active !== null) await bridge.catchUp(active);
    },
    async syncNow() {
      const shopId = active;
      if (shopId === null) return;
      const before = (await bridge.status(shopId))?.lastSyncedAt ?? 0;
      await new Promise<void>((resolve) => {
        let done = false;
        const finish = () => {
          if (done) return;
          done = true;
          clearTimeout(limit);
          sub.stop();
          resolve();
        };
        const limit = setTimeout(finish, SYNC_NOW_MS);
        const sub = listenStatus((s) => {
          if (s.shopId !== shopId) return;
          if ((s.lastSyncedAt ?? 0) > before || s.phase === "offline" || s.phase === "error") finish();
        });
        void sub.ready.then(() => {
          if (!done) bridge.catchUp(shopId).catch(finish);
        });
      });
    },
    flush: (shopIds, onShop) => enqueue(() => flushShops(shopIds, onShop)),
  };
}
