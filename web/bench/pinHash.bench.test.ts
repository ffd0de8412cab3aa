// The offline PIN check's cost: one PBKDF2-SHA-256 hash at the stored round count, the same work a
// sign-in without internet does, beside a single SHA-256 digest of the same input measured in the same
// run as the baseline. Prints medians, p95 and the ratio.
import { it } from "vitest";
import { PIN_HASH_ITERATIONS, hashPin } from "../src/staff/offlinePin";
import { quantile } from "./stats";

const RUNS = Number(process.env.PIN_HASH_RUNS ?? 15);

it("offline PIN check", async () => {
  const salt = "00112233445566778899aabbccddeeff";
  const check: number[] = [];
  const digest: number[] = [];
  const input = new TextEncoder().encode(salt + "2580");
  for (let i = 0; i < RUNS; i++) {
    let t = performance.now();
    await crypto.subtle.digest("SHA-256", input);
    digest.push(performance.now() - t);
    t = performance.now();
    await hashPin("2580", salt, PIN_HASH_ITERATIONS);
    check.push(performance.now() - t);
  }
  const m = quantile(check, 0.5);
  const p95 = quantile(check, 0.95);
  const b = quantile(digest, 0.5);
  console.log(
    `offline PIN check, ${PIN_HASH_ITERATIONS} rounds, ${RUNS} runs: median ${m.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms; ` +
      `one SHA-256 digest median ${b.toFixed(3)} ms, p95 ${quantile(digest, 0.95).toFixed(3)} ms; check/digest ${(m / b).toFixed(0)}x; ` +
      `limit 500 ms: ${p95 < 500 ? "within" : "OVER"}`,
  );
}, 120_000);
