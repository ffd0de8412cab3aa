// The native core registers its own SQL functions on every shop database connection (the full-text
// score, the barcode form); the tests' SQLite is Node's, so the same C sources are built here as
// loadable modules, once per source version, and loaded into each test database.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, renameSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const SOURCES = join(__dirname, "../../../packages/db/src");

/**
 * A module's path, compiling it first if this source version has not been built on this machine.
 * SQLite finds the entry point from the file's name: "cachedbm.so" → sqlite3_cachedbm_init.
 */
function built(source: string, name: string, inputs: readonly string[]): string {
  const hash = createHash("sha256");
  for (const file of [source, ...inputs]) hash.update(readFileSync(join(SOURCES, file)));
  const folder = join(tmpdir(), `brenvik-sql-${name}-${hash.digest("hex").slice(0, 16)}`);
  const out = join(folder, `${name}.so`);
  if (!existsSync(out)) {
    mkdirSync(folder, { recursive: true });
    // Test workers start together: each builds under its own name and the rename settles it.
    const mine = `${out}.${process.pid}.tmp`;
    execFileSync("cc", ["-O2", "-fPIC", "-shared", "-DBRENVIK_LOADABLE", join(SOURCES, source), "-o", mine, "-lm"]);
    renameSync(mine, out);
  }
  return out;
}

let modules: string[] | null = null;

/** The modules every shop database connection of the program has, in the order it registers them. */
export function sqlFunctionModules(): readonly string[] {
  modules ??= [built("cached_bm25.c", "cachedbm", []), built("barcode_form.c", "barcodeform", ["barcode_form_table.h"])];
  return modules;
}
