// The global product catalogue's name search, which the product form's name suggestions ask in a
// browser (a till searches its own copy). The double reads the same catalogue seed a till is built
// with (assets/catalog/normalized_products.ndjson, found above this module) once, on first use.

import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { RestContext, RestRoute } from "../rest.js";

export const SUGGESTIONS_MAX = 8;
const RELATIVE = join("assets", "catalog", "normalized_products.ndjson");

interface Product {
  id: string;
  name: string;
  words: string[];
}

let products: Product[] | null = null;

function catalogue(): Product[] {
  if (products) return products;
  let file: string | null = null;
  for (let dir = dirname(fileURLToPath(import.meta.url)); ; dir = dirname(dir)) {
    if (existsSync(join(dir, RELATIVE))) file = join(dir, RELATIVE);
    if (file || dirname(dir) === dir) break;
  }
  products = (file ? readFileSync(file, "utf8").split("\n") : [])
    .filter((l) => l.trim() !== "")
    .map((l) => JSON.parse(l) as { id: string; name: string; normalized_name?: string })
    .map((p) => ({ id: p.id, name: p.name, words: (p.normalized_name ?? p.name.toLowerCase()).split(/[^\p{L}\p{N}]+/u).filter(Boolean) }));
  return products;
}

/** Up to eight products each of whose names has a word starting with every typed word; shorter names first. */
function search(c: RestContext) {
  const typed = (c.url.searchParams.get("q") ?? "").toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  if (typed.length === 0) return [];
  return catalogue()
    .filter((p) => typed.every((t) => p.words.some((w) => w.startsWith(t))))
    .sort((a, b) => a.words.length - b.words.length || a.name.localeCompare(b.name))
    .slice(0, SUGGESTIONS_MAX)
    .map((p) => ({ id: p.id, name: p.name }));
}

export const CATALOG_SEARCH_ROUTES: RestRoute[] = [{ method: "GET", path: "/v1/catalog/search-products?q={q}", handler: search }];
