// Every REST operation the application calls, as data: the backend double serves from the same file
// and the tests check the endpoint objects against it.
import entries from "./catalogue.json";

export interface CatalogueEntry {
  area: string;
  method: "GET" | "POST" | "PUT" | "PATCH" | "DELETE";
  /** As written for people: {name} a path parameter, "?…" a query, "[...]" an optional part. */
  path: string;
}

export const CATALOGUE = entries as readonly CatalogueEntry[];

/** The path without its query or optional part, as segments; parameters become null. */
export function routeOf(path: string): (string | null)[] {
  const bare = path.replace(/\[.*$/, "").replace(/\?.*$/, "");
  return bare.split("/").slice(1).map((s) => (/^\{[^}]+\}$/.test(s) ? null : s));
}

/** The catalogue entry an actual call (method and concrete path with query) belongs to, or null. */
export function findOperation(method: string, path: string): CatalogueEntry | null {
  const segs = path.replace(/\?.*$/, "").split("/").slice(1);
  let best: { entry: CatalogueEntry; literals: number } | null = null;
  for (const entry of CATALOGUE) {
    if (entry.method !== method) continue;
    const route = routeOf(entry.path);
    if (route.length !== segs.length) continue;
    let literals = 0;
    let ok = true;
    for (let i = 0; i < route.length && ok; i++) {
      const r = route[i];
      if (r === null) ok = segs[i] !== "";
      else if (r === segs[i]) literals += 1;
      else ok = false;
    }
    if (ok && (!best || literals > best.literals)) best = { entry, literals };
  }
  return best?.entry ?? null;
}
