// The web application's catalogue of REST operations, read from the web tree so that the client, its
// tests and this double work from one table.

import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export interface CatalogueEntry {
  area: string;
  method: string;
  path: string;
}

const RELATIVE = join("web", "src", "api", "catalogue.json");

/** Walks up from this module to the repository root that holds the web tree. */
export function cataloguePath(from = dirname(fileURLToPath(import.meta.url))): string {
  for (let dir = from; ; dir = dirname(dir)) {
    const p = join(dir, RELATIVE);
    if (existsSync(p)) return p;
    if (dirname(dir) === dir) throw new Error(`catalogue: ${RELATIVE} not found above ${from}`);
  }
}

export function loadCatalogue(): CatalogueEntry[] {
  return JSON.parse(readFileSync(cataloguePath(), "utf8")) as CatalogueEntry[];
}

/** A catalogue path as segments: literal text, or null for a {parameter}; the query is dropped. */
export function segmentsOf(path: string): Array<{ name: string } | string> {
  const bare = path.replace(/\[.*$/, "").replace(/\?.*$/, "");
  return bare
    .split("/")
    .slice(1)
    .map((s) => {
      const m = /^\{([^}]+)\}$/.exec(s);
      return m ? { name: m[1] } : s;
    });
}
