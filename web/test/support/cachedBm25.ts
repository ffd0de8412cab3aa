// The native core registers a full-text score function on every shop database connection; the
// tests' SQLite is Node's, so the same C source is built here as a loadable module, once per
// source version, and loaded into each test database.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const SOURCE = join(__dirname, "../../../packages/db/src/cached_bm25.c");
let built: string | null = null;

/** The module's path, compiling it first if this source version has not been built on this machine. */
export function cachedBm25Module(): string {
  if (built) return built;
  const hash = createHash("sha256").update(readFileSync(SOURCE)).digest("hex").slice(0, 16);
  // SQLite finds the entry point from the file's name: "cachedbm.so" → sqlite3_cachedbm_init.
  const folder = join(tmpdir(), `brenvik-cached-bm25-${hash}`);
  const out = join(folder, "cachedbm.so");
  if (!existsSync(out)) {
    mkdirSync(folder, { recursive: true });
    // Test workers start together: each builds under its own name and the rename settles it.
    const mine = `${out}.${process.pid}.tmp`;
    execFileSync("cc", ["-O2", "-fPIC", "-shared", "-DBRENVIK_LOADABLE", SOURCE, "-o", mine, "-lm"]);
    renameSync(mine, out);
  }
  built = out;
  return out;
}
