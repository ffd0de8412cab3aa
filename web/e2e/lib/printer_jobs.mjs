// The ESC/POS emulator as the screen tests use it: started on a loopback address, the jobs it kept,
// and a job's raster bands as one picture to look at.
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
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

/** A 1-bit raster as a greyscale PNG (ink black on white), so that it can be looked at. */
export function rasterPng({ width, height, rows }) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const raw = Buffer.alloc(height * (width + 1));
  rows.forEach((row, y) => {
    for (let x = 0; x < width; x++) raw[y * (width + 1) + 1 + x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
  });
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head[8] = 8; // bit depth
  head[9] = 0; // greyscale
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", head), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

/** The picture's rows with ink, from the first to the last (blank rows above and below cut off). */
export function inkedRows({ rows }) {
  const inked = (r) => r.some((b) => b !== 0);
  const first = rows.findIndex(inked);
  if (first < 0) return [];
  let last = rows.length - 1;
  while (!inked(rows[last])) last--;
  return rows.slice(first, last + 1);
}

/**
 * True when `part` (a picture of the same width, say one printed row) stands somewhere in `whole`
 * dot for dot: what a person would read as "the receipt has this line".
 */
export function pictureHas(whole, part) {
  const band = inkedRows(part);
  if (band.length === 0 || whole.width !== part.width) return false;
  for (let y = 0; y + band.length <= whole.rows.length; y++) {
    if (band.every((row, i) => row.equals(whole.rows[y + i]))) return true;
  }
  return false;
}
