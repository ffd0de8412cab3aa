// What several monitors cost a screen test: starting Weston with two outputs nested in Xvfb (to its
// desktop drawn on both) beside starting the one-monitor Xvfb alone, and a picture per output (the
// screenshooter, the cut and two PNG files) beside the screenshooter's one picture alone, all in
// this run. Needs Xvfb, weston and xdotool.
//   node bench/weston_harness.mjs [rounds]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startDisplay } from "../web/e2e/lib/display.mjs";
import { missingForOutputs, startWeston } from "../web/e2e/lib/weston.mjs";

const why = missingForOutputs();
if (why) {
  console.log(`skipped: ${why}`);
  process.exit(0);
}
const rounds = Number(process.argv[2] ?? 9);
const tmp = mkdtempSync(join(tmpdir(), "brenvik-bench-weston-"));

async function timed(fn) {
  const start = process.hrtime.bigint();
  await fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

function stats(ms) {
  const sorted = [...ms].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p95: at(0.95) };
}

function report(what, figure, baseline, base) {
  const f = stats(figure);
  const b = stats(baseline);
  console.log(
    `${what}: median ${f.median.toFixed(0)} ms, p95 ${f.p95.toFixed(0)} ms; ${base}: median ${b.median.toFixed(0)} ms, ` +
      `p95 ${b.p95.toFixed(0)} ms; ratio ${(f.median / b.median).toFixed(2)} (median), ${(f.p95 / b.p95).toFixed(2)} (p95)`,
  );
}

try {
  const xvfb = [];
  const weston = [];
  // Interleaved, so that a change in the machine's load falls on both.
  for (let i = 0; i < rounds; ++i) {
    let x;
    xvfb.push(await timed(async () => (x = await startDisplay(tmp, { useGiven: false }))));
    await x.stop();
    let w;
    weston.push(await timed(async () => (w = await startWeston(tmp, { outputs: 2 }))));
    await w.stop();
  }
  report("Weston, two outputs, started", weston, xvfb, "Xvfb alone");

  const w = await startWeston(tmp, { outputs: 2 });
  const one = [];
  const perOutput = [];
  for (let i = 0; i < rounds * 2; ++i) {
    one.push(await timed(() => w.screenshot()));
    perOutput.push(await timed(() => w.screenshotOutputs(join(tmp, "shots"), "bench")));
  }
  await w.stop();
  report("a picture of each output", perOutput, one, "the screenshooter's picture alone");
} finally {
  rmSync(tmp, { recursive: true, force: true });
}
