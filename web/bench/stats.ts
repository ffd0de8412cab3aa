// What every bench reports of a set of timings: a quantile, and the median and p95 in one line.

/** The `q` quantile of `xs` (0.5 the median), by the nearest rank below. */
export function quantile(xs: number[], q: number): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))]!;
}

/** "median 1.23 ms, p95 4.56 ms". */
export const fmt = (xs: number[]): string => `median ${quantile(xs, 0.5).toFixed(2)} ms, p95 ${quantile(xs, 0.95).toFixed(2)} ms`;
