// The ESC/POS emulator for the screen tests: started on a loopback address as a program, the jobs it
// received, and a job's raster as a picture to keep beside the screenshots.
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startChild, waitFor } from "./children.mjs";
import { root } from "./harness.mjs";

export const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");

/**
 * Starts an emulated printer on `host` (port 0: a free one) in `state` ("ready", "paperOut", ...),
 * writing each job to `jobsDir`; resolves to its port once it listens.
 */
export async function startEmulator(tmp, host, { port = "0", state = "ready", name = host } = {}) {
  const jobsDir = join(tmp, `jobs-${name}`);
  mkdirSync(jobsDir, { recursive: true });
  const log = join(tmp, `printer-emulator-${name}.log`);
  startChild(emulator, [host, String(port), jobsDir, state], { output: log });
  const listening = new RegExp(`listening ${host.replace(/\./g, "\\.")}:(\\d+)`);
  const found = await waitFor(`the emulator on ${host} to listen`, () => {
    const m = existsSync(log) && listening.exec(readFileSync(log, "utf8"));
    return m ? m[1] : null;
  });
  return { port: found, jobsDir };
}

/** The jobs the emulator received that carried bytes, oldest first. */
export function printedJobs(dir) {
  return readdirSync(dir)
    .filter((f) => /^job-\d+\.bin$/.test(f))
    .sort((a, b) => Number(a.slice(4, -4)) - Number(b.slice(4, -4)))
    .map((f) => readFileSync(join(dir, f)))
    .filter((b) => b.length > 0);
}

/** The raster bands of a job (GS v 0) stacked into one 1-bit picture: its size, rows and PBM bytes. */
export function jobPicture(job) {
  const rows = [];
  let bytesPerRow = 0;
  for (let i = 0; i + 8 <= job.length; ) {
    if (job[i] === 0x1d && job[i + 1] === 0x76 && job[i + 2] === 0x30) {
      const bpr = job[i + 4] | (job[i + 5] << 8);
      const n = job[i + 6] | (job[i + 7] << 8);
      bytesPerRow = bpr;
      for (let r = 0; r < n; r++) rows.push(job.subarray(i + 8 + r * bpr, i + 8 + (r + 1) * bpr));
      i += 8 + n * bpr;
    } else i++;
  }
  const width = bytesPerRow * 8;
  return { width, height: rows.length, rows, pbm: Buffer.concat([Buffer.from(`P4\n${width} ${rows.length}\n`), ...rows]) };
}
