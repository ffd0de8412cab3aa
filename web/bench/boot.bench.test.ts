// Cold boot (schema installed into an empty database file) against warm boot (the same database
// again), both through the command double over a real SQLite file. Prints medians and their ratio.
import { it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createNativeDouble } from "../test/support/nativeDouble";
import { freshPage } from "../test/support/boot";
import { LocalDbBoot } from "../src/db/boot";

const RUNS = Number(process.env.BOOT_RUNS ?? 15);

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)]!;
};

it("cold and warm boot", async () => {
  const cold: number[] = [];
  const warm: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const dir = mkdtempSync(join(tmpdir(), "brenvik-boot-"));
    const d = createNativeDouble(join(dir, "shop.db"));
    freshPage(d);
    let t = performance.now();
    await LocalDbBoot.ensure();
    cold.push(performance.now() - t);
    freshPage(d, true);
    t = performance.now();
    await LocalDbBoot.ensure();
    warm.push(performance.now() - t);
    d.close();
    rmSync(dir, { recursive: true, force: true });
  }
  const c = median(cold);
  const w = median(warm);
  console.log(`boot over ${RUNS} runs: cold median ${c.toFixed(1)} ms, warm median ${w.toFixed(1)} ms, warm/cold ${(w / c).toFixed(2)}`);
}, 120_000);
