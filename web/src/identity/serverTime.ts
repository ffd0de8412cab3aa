// One server-time sample: GET /healthz (no sign-in, its own 10 s limit) timed on the monotonic clock,
// so a wall clock that jumps meanwhile cannot bend the round trip.
import { ServerTimeApi } from "../api/endpoints";
import type { ServerTimeSample } from "./clockCheck";

/** The two clocks a check reads; tests hand in their own. */
export interface TimeSource {
  /** Wall-clock time, milliseconds since the epoch. */
  now(): number;
  /** Monotonic time, milliseconds from an arbitrary start. */
  mono(): number;
}

export const systemTime: TimeSource = { now: () => Date.now(), mono: () => performance.now() };

/** A sample, or null when the answer carries no readable time; a failed request rejects. */
export async function sampleServerTime(
  time: TimeSource = systemTime,
  ask: () => Promise<{ time?: unknown } | null> = ServerTimeApi.sample,
): Promise<ServerTimeSample | null> {
  const before = time.mono();
  const answer = await ask();
  const monoMs = time.mono();
  const deviceMs = time.now();
  const stamp = typeof answer?.time === "string" ? Date.parse(answer.time) : NaN;
  if (!Number.isFinite(stamp)) return null;
  const rttMs = monoMs - before;
  return { serverMs: stamp + rttMs / 2, deviceMs, monoMs, rttMs };
}
