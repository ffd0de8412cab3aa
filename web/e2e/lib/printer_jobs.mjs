// The ESC/POS emulator as the screen tests use it: started on a loopback address, the jobs it kept,
// and a job's raster bands as one picture to look at.
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startChild, waitFor } from "./children.mjs";

/**
 * Starts `emulator` on `host` (port 0: any free one; `mode` as the program takes it), keeping each
 * job's bytes in `jobsDir`; answers the port it listens on.
 */
export async function startEmulator(emulator, host, port, jobsDir, logFile, mode) {
  mkdirSync(jobsDir, { recursive: true });
  startChild(emulator, [host, String(port), jobsDir, ...(mode ? [mode] : [])], { output: logFile });
  const listening = new RegExp(`listening ${host.replace(/\./g, "\\.")}:(\\d+)`);
  return waitFor(`the emulator on ${host} to listen`, () => {
    const m = existsSync(logFile) && listening.exec(readFileSync(logFile, "utf8"));
    return m ? m[1] : null;
  });
}

/** The jobs the emulator received that carried bytes, oldest first. */
export function printedJobs(dir) {
  return readdirSync(dir)
    .filter((f) => /^job-\d+\.bin$/.test(f))
    .sort((a, b) => Number(a.slice(4, -4)) - Number(b.slice(4, -4)))
    .map((f) => readFileSync(join(dir, f)))
    .filter((b) => b.length > 0);
}

/** The raster bands of a job (GS v 0) stacked into one 1-bit picture, as a PBM file's bytes. */
export function jobPicture(job) {
  const rows = [];
  let width = 0;
  for (let i = 0; i + 8 <= job.length; ) {
    if (job[i] === 0x1d && job[i + 1] === 0x76 && job[i + 2] === 0x30) {
      const bpr = job[i + 4] | (job[i + 5] << 8);
      const n = job[i + 6] | (job[i + 7] << 8);
      width = bpr;
      for (let r = 0; r < n; r++) rows.push(job.subarray(i + 8 + r * bpr, i + 8 + (r + 1) * bpr));
      i += 8 + n * bpr;
    } else i++;
  }
  return { width: width * 8, height: rows.length, rows, pbm: Buffer.concat([Buffer.from(`P4\n${width * 8} ${rows.length}\n`), ...rows]) };
}
