// Tracks what this computer has not sent yet, sends it on request, and runs the check that stands
// between the person and sign-out. Page thread only. Sends go through the lifecycle's flush, which
// runs on its reconcile chain, so they never overlap a reconcile; attempt numbers make a sign-out
// attempt whose dialog was cancelled or retried drop its result.
import { localWriteBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import { isDesktop } from "../native/bridge";
import { registerStoreReset } from "../state/resets";
import { PendingWrites } from "./pendingWrites";
import type { FlushOutcome } from "./syncLifecycle";
import { useSyncStatusStore } from "./syncStatusStore";
import { summarizeUnsent, worstResult, type RefusedCodeRow, type UnsentResult, type UnsentRow, type UnsentSummary } from "./unsent";
import { useUnsentStore, type SignOutCheck } from "./unsentStore";

export const REFRESH_DEBOUNCE_MS = 400;
export const REFRESH_EVERY_MS = 30_000;
export const DONE_PAUSE_MS = 700;

export interface UnsentConfig {
  enabled: boolean;
  loadRows: () => Promise<UnsentRow[]>;
  loadRefusedCodes: () => Promise<RefusedCodeRow[]>;
  flush: (shopIds: string[], onShop?: (shopId: string) => void) => Promise<FlushOutcome[]>;
  logError: (what: string, error: unknown) => void;
}

// Defaults are looked up at call time: the bridge may come after this module. The flush is the sync
// lifecycle's, which the session lifecycle hands in when it loads; until then a send fails as an error.
const defaults = (): UnsentConfig => ({
  enabled: isDesktop(),
  loadRows: () => PendingWrites.unsent(),
  loadRefusedCodes: () => PendingWrites.refusedCodes(),
  flush: () => Promise.reject(new Error("[Unsent] no flush configured")),
  logError: (what, error) => log.error(what, error),
});

let overrides: Partial<UnsentConfig> = {};
const config = (): UnsentConfig => ({ ...defaults(), ...overrides });

const state = () => useUnsentStore.getState();
const setCheck = (patch: Partial<SignOutCheck>) => {
  const check = state().check;
  if (check) useUnsentStore.setState({ check: { ...check, ...patch } });
};

let refreshSeq = 0;
let appliedSeq = 0;
let sendStarting = false;
let attempt = 0;
let answer: ((ok: boolean) => void) | null = null;
let doneTimer: ReturnType<typeof setTimeout> | undefined;

function settle(ok: boolean): void {
  const resolve = answer;
  if (!resolve) return;
  answer = null;
  attempt += 1;
  clearTimeout(doneTimer);
  useUnsentStore.setState({ check: null });
  resolve(ok);
}

// A reset (sign-out, shop switch) must not leave a sign-out waiting on a dialog that is gone.
registerStoreReset(() => settle(false));

const waitingShops = (summary: UnsentSummary) => summary.shops.filter((s) => s.waiting > 0);

async function refresh(): Promise<UnsentSummary> {
  const cfg = config();
  if (!cfg.enabled) return state().summary;
  const seq = ++refreshSeq;
  try {
    const [rows, refused] = await Promise.all([cfg.loadRows(), cfg.loadRefusedCodes()]);
    const summary = summarizeUnsent(rows, useShopStore.getState().shopId, refused);
    // An older load that finishes late must not overwrite a newer one.
    if (seq < appliedSeq) return state().summary;
    appliedSeq = seq;
    useUnsentStore.setState(summary.waiting === 0 ? { summary, lastResult: null } : { summary });
    return summary;
  } catch (e) {
    cfg.logError("[Unsent] refresh", e);
    return state().summary;
  }
}

function start(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const schedule = () => {
    clearTimeout(timer);
    timer = setTimeout(() => void refresh(), REFRESH_DEBOUNCE_MS);
  };
  schedule();
  const offWrites = localWriteBus.on(schedule);
  const offStatus = useSyncStatusStore.subscribe((now, before) => {
    const a = now.status;
    const b = before.status;
    if (a?.pending !== b?.pending || a?.conflicts !== b?.conflicts || a?.shopId !== b?.shopId) schedule();
  });
  const offShop = useShopStore.subscribe((now, before) => {
    if (now.shopId !== before.shopId) schedule();
  });
  const every = setInterval(schedule, REFRESH_EVERY_MS);
  return () => {
    clearTimeout(timer);
    clearInterval(every);
    offWrites();
    offStatus();
    offShop();
  };
}

async function sendNow(): Promise<UnsentResult | null> {
  const cfg = config();
  if (!cfg.enabled || state().sending || sendStarting) return state().lastResult;
  sendStarting = true;
  let shopIds: string[];
  try {
    shopIds = waitingShops(await refresh()).map((s) => s.shopId);
  } finally {
    sendStarting = false;
  }
  if (shopIds.length === 0) return null;
  useUnsentStore.setState({ sending: true });
  try {
    const outcomes = await cfg.flush(shopIds);
    const after = await refresh();
    useUnsentStore.setState({ lastResult: after.waiting === 0 ? null : worstResult(outcomes) });
  } catch (e) {
    cfg.logError("[Unsent] sendNow", e);
    useUnsentStore.setState({ lastResult: "error" });
  } finally {
    useUnsentStore.setState({ sending: false });
  }
  return state().lastResult;
}

async function confirmSignOut(): Promise<boolean> {
  if (!config().enabled) return true;
  if (answer || state().check) return false;
  const summary = await refresh();
  if (summary.waiting === 0 && summary.stuck === 0) return true;
  // Another sign-out may have opened a check while this one was loading.
  if (answer) return false;
  const answered = new Promise<boolean>((resolve) => (answer = resolve));
  if (summary.waiting === 0) {
    useUnsentStore.setState({ check: { step: "stuck", sendingShop: null, blockedShops: [] } });
  } else {
    const first = waitingShops(summary)[0]?.shopName ?? null;
    useUnsentStore.setState({ check: { step: "sending", sendingShop: first, blockedShops: [] } });
    void retryCheck();
  }
  return answered;
}

async function retryCheck(): Promise<void> {
  if (!answer) return;
  const mine = ++attempt;
  const stale = () => mine !== attempt;
  clearTimeout(doneTimer);
  const cfg = config();
  const shops = waitingShops(state().summary);
  const nameOf = (shopId: string) => shops.find((s) => s.shopId === shopId)?.shopName ?? null;
  setCheck({ step: "sending", sendingShop: shops[0]?.shopName ?? null });

  let outcomes: FlushOutcome[] = [];
  try {
    outcomes = await cfg.flush(
      shops.map((s) => s.shopId),
      (shopId) => {
        if (!stale()) setCheck({ sendingShop: nameOf(shopId) });
      },
    );
  } catch (e) {
    cfg.logError("[Unsent] signOut flush", e);
  }
  if (stale()) return;
  const after = await refresh();
  if (stale()) return;

  const blockedShops = outcomes.filter((o) => o.result === "no_access").map((o) => o.shopId);
  const leftWaiting = after.shops.some((s) => s.waiting > 0 && !blockedShops.includes(s.shopId));
  if (leftWaiting) {
    const step = worstResult(outcomes, blockedShops) === "offline" ? "offline" : "failed";
    setCheck({ step, sendingShop: null, blockedShops });
  } else if (after.stuck > 0 || blockedShops.length > 0) {
    setCheck({ step: "stuck", sendingShop: null, blockedShops });
  } else {
    setCheck({ step: "done", sendingShop: null, blockedShops });
    doneTimer = setTimeout(() => {
      if (!stale()) settle(true);
    }, DONE_PAUSE_MS);
  }
}

function cancelCheck(): void {
  settle(false);
}

function signOutAnyway(): void {
  const step = state().check?.step;
  if (step === "stuck" || step === "failed") settle(true);
}

export const UnsentActions = {
  /** Replaces the given dependencies; the rest keep their defaults (desktop runtime, outbox, no flush). */
  configure(deps: Partial<UnsentConfig>): void {
    overrides = { ...overrides, ...deps };
  },
  refresh,
  start,
  sendNow,
  confirmSignOut,
  retryCheck,
  cancelCheck,
  signOutAnyway,
};
