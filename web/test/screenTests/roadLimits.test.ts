// A road's time limits: each test of a road file has one of its own, so the file's can be far beyond
// the whole work; a slow road whose steps each finish passes, a step that hangs fails on its own and
// the next step still runs (node's runner counts a test that ran out of time as cancelled).
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterEach, expect, it } from "vitest";

const LIMITS = resolve(__dirname, "../../e2e/lib/testLimit.mjs");
let dir = "";
afterEach(() => rmSync(dir, { recursive: true, force: true }));

/**
 * Runs a road file of steps (each waits its milliseconds) as run_screens.sh runs a road; its report.
 * Not a synchronous spawn: that held this worker's loop for the whole run, over a minute on a loaded
 * machine, past vitest's own limit on its calls to the runner.
 */
async function road(steps: (number | { ms: number; timeout: number })[], testLimitMs: number) {
  dir = mkdtempSync(join(tmpdir(), "road-limits-"));
  const file = join(dir, "steps.test.mjs");
  writeFileSync(file, `import { describe, test } from "node:test";
describe("a road", () => {
${steps.map((s, i) => typeof s === "number"
    ? `  test("step ${i}", () => new Promise((r) => setTimeout(r, ${s})));`
    : `  test("step ${i}", { timeout: ${s.timeout} }, () => new Promise((r) => setTimeout(r, ${s.ms})));`).join("\n")}
});
`);
  // node's runner ends with status 1 when a test failed or was cancelled; the report tells which.
  const run = await promisify(execFile)(process.execPath, ["--import", LIMITS, "--test", "--test-reporter=tap", "--test-timeout=60000", file], {
    env: { ...process.env, BRENVIK_ROAD_TEST_LIMIT_MS: String(testLimitMs) },
    encoding: "utf8",
  }).catch((e: { stdout?: string }) => ({ stdout: e.stdout ?? "" }));
  const count = (what: string) => Number(new RegExp(`^# ${what} (\\d+)`, "m").exec(run.stdout)?.[1]);
  return { pass: count("pass"), fail: count("fail"), cancelled: count("cancelled"), out: run.stdout };
}

it.each([
  { name: "slow steps, each within its limit, their sum beyond it", steps: [600, 600, 600], want: { pass: 3, fail: 0, cancelled: 0 } },
  { name: "a hanging step fails on its own limit and the next still runs", steps: [50, 4000, 50], want: { pass: 2, fail: 0, cancelled: 1 } },
  { name: "a step's own limit stands", steps: [{ ms: 1500, timeout: 5000 }, { ms: 1500, timeout: 200 }], want: { pass: 1, fail: 0, cancelled: 1 } },
])("$name", async ({ steps, want }) => {
  const got = await road(steps, 1000);
  expect({ pass: got.pass, fail: got.fail, cancelled: got.cancelled }, got.out).toEqual(want);
  if (want.cancelled) expect(got.out).toMatch(/test timed out after (1000|200)ms/);
});
