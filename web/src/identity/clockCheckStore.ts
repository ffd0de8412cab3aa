// The clock check's state and actions. Thread rule: the page's single thread; one check at a time
// (callers during a running check share it). Lifetime: one store per page; the check's clocks and
// sampler can be replaced by tests through configure.
import { create } from "zustand";
import { log } from "../log";
import { CLOCK_LAST_SEEN_KEY, ClockCheckHelpers, type ClockStatus, type ServerTimeSample } from "./clockCheck";
import { sampleServerTime, systemTime, type TimeSource } from "./serverTime";

export interface ClockCheckState {
  status: ClockStatus;
  /** Device time minus real time. */
  skewMs: number;
  /** The last usable server-time sample. */
  anchor: ServerTimeSample | null;
  checking: boolean;
}

export const CLOCK_CHECK_INITIAL_STATE: ClockCheckState = { status: "unknown", skewMs: 0, anchor: null, checking: false };

export const useClockCheckStore = create<ClockCheckState>(() => ({ ...CLOCK_CHECK_INITIAL_STATE }));

interface ClockDeps {
  time: TimeSource;
  sample: () => Promise<ServerTimeSample | null>;
}

const systemDeps = (): ClockDeps => ({ time: systemTime, sample: () => sampleServerTime(systemTime) });
let deps: ClockDeps = systemDeps();
let running: Promise<void> | null = null;

function readLastSeen(): number | null {
  try {
    return ClockCheckHelpers.parseLastSeen(globalThis.localStorage?.getItem(CLOCK_LAST_SEEN_KEY) ?? null);
  } catch {
    return null;
  }
}

function writeLastSeen(ms: number): void {
  try {
    globalThis.localStorage?.setItem(CLOCK_LAST_SEEN_KEY, String(Math.round(ms)));
  } catch (e) {
    log.warn("saving the last server time failed", e);
  }
}

function applyFallback(): void {
  const s = useClockCheckStore.getState();
  const next = ClockCheckHelpers.fallback(s, s.anchor, deps.time.now(), deps.time.mono(), readLastSeen());
  if (next.status !== s.status || next.skewMs !== s.skewMs) useClockCheckStore.setState(next);
}

async function runCheck(): Promise<void> {
  useClockCheckStore.setState({ checking: true });
  try {
    const sample = await ClockCheckHelpers.confirmedSample(deps.sample);
    if (!sample) {
      applyFallback();
      return;
    }
    const skewMs = ClockCheckHelpers.skewOf(sample);
    writeLastSeen(sample.serverMs);
    useClockCheckStore.setState({ anchor: sample, skewMs, status: ClockCheckHelpers.isWrong(skewMs) ? "wrong" : "ok" });
  } catch (e) {
    log.info("clock check without an answer", e);
    applyFallback();
  } finally {
    useClockCheckStore.setState({ checking: false });
  }
}

export const ClockCheckActions = {
  /** Replaces the clocks and the sampler (tests); without arguments, back to the system's. */
  configure(next?: Partial<ClockDeps>): void {
    deps = next ? { ...systemDeps(), ...next } : systemDeps();
  },

  check(): Promise<void> {
    running ??= runCheck().finally(() => {
      running = null;
    });
    return running;
  },

  /** A tick of the clock shown while the clock is wrong: recheck once it agrees again, else fall back. */
  async tick(): Promise<void> {
    const s = useClockCheckStore.getState();
    if (s.checking || running) return;
    if (s.anchor) {
      const skew = deps.time.now() - ClockCheckHelpers.realNow(s.anchor, deps.time.mono());
      if (!ClockCheckHelpers.isWrong(skew)) await ClockCheckActions.check();
      return;
    }
    applyFallback();
  },

  /** The time this clock check believes is real, or null without an anchor. */
  realNow(): number | null {
    const a = useClockCheckStore.getState().anchor;
    return a ? ClockCheckHelpers.realNow(a, deps.time.mono()) : null;
  },

  deviceNow: (): number => deps.time.now(),
};
