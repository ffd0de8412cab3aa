// Digits typed into the products search: as a barcode's first digits they match most of the shop, and
// also match names, ids and later parts of barcodes. Whichever way the page is found, it must be the
// full ranking's page: an exact barcode first, then the score, then the chosen sort.
import { afterAll, beforeAll, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS } from "../../src/catalogue/productListRepo";
import { productListStatement, type ShortWay } from "../../src/catalogue/productListSql";
import { InStoreBarcode } from "../../src/selling/cartBarcodes";

const SHOP = "s1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const at = (minutesAgo: number) => new Date(NOW - minutesAgo * 60_000).toISOString();

let d: NativeDouble;
beforeAll(async () => {
  d = await bootedDouble();
  const item = d.db.prepare(`INSERT INTO inventory (id, name, shop_id, created_by, created_at, is_active, deleted_at) VALUES (?, ?, ?, 'u1', ?, ?, ?)`);
  const code = d.db.prepare("INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary, deleted_at) VALUES (?, ?, ?, ?, ?, ?)");
  const words = ["Milk", "Tea", "Rice", "Soap"];
  let seed = 11;
  const next = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
  const rows = Array.from({ length: 240 }, (_, n) => ({
    n,
    // Ids of the backend's shape; some of their parts start with digits.
    id: `${(n * 2654435761) % 4294967296 >>> 0}`.padStart(10, "2").slice(0, 8) + `-${n}`,
    // Digits in names too ("Milk 200ml", "Tea 2"), in names of one, two or several words.
    name: [words[n % 4], n % 6 === 0 ? `${200 + n}ml` : n % 5 === 0 ? "2" : "", n % 7 === 0 ? "family pack" : "", String(n)].filter(Boolean).join(" "),
    minutesAgo: n % 9 === 0 ? 700 : 2000 - n * 5,
  }));
  // Mostly written in the order they were created; one in six reached this till late.
  for (const r of [...rows.filter((r) => r.n % 6 !== 1), ...rows.filter((r) => r.n % 6 === 1)]) {
    item.run(r.id, r.name, SHOP, at(r.minutesAgo), r.n % 13 === 0 ? 0 : 1, r.n % 17 === 0 ? at(0) : null);
    // An in-store code each; some have a second code, one a code with a dash before its digits, one a
    // removed code; one code is the six digits "200000" itself.
    code.run(`c${r.n}`, SHOP, r.id, r.n === 50 ? "200000" : InStoreBarcode.make(String(r.n * 37).padStart(10, "0")), 1, null);
    if (r.n % 10 === 3) code.run(`s${r.n}`, SHOP, r.id, InStoreBarcode.make(String(100000 + r.n * 41).padStart(10, "0")), 0, null);
    if (r.n === 77) code.run(`x${r.n}`, SHOP, r.id, "BOX-2000123", 0, null);
    if (r.n === 78) code.run(`g${r.n}`, SHOP, r.id, "2000999000111", 0, at(1));
  }
});
afterAll(() => d.close());

const pageOf = (search: string, page: number, dir: "asc" | "desc", way: ShortWay | null, short: boolean[]) => {
  const p = productListParams({
    shopId: SHOP, locationId: null, search, filters: PRODUCT_LIST_FILTERS, columns: PRODUCT_COLUMN_VIEW, sortKey: "createdAt", sortDir: dir, page, limit: 10,
  });
  const { sql, params } = productListStatement(p, NOW, way);
  if (sql.includes("checked AS")) {
    short.push((d.db.prepare(`${sql.slice(0, sql.indexOf("picked AS ("))} x AS (SELECT 1) SELECT ok FROM checked`).get(params) as { ok: number }).ok === 1);
  }
  return (d.db.prepare(sql).all(params) as { id: string }[]).map((r) => r.id);
};

it("gives the full ranking's page for digit texts, exact barcodes and barcode prefixes alike", () => {
  const short: boolean[] = [];
  for (const search of ["2", "20", "200", "2000", "20000", "200000", "2000000", "20000001", "1", "12", "2 m", "milk 2"]) {
    for (const dir of ["desc", "asc"] as const) {
      for (const page of [1, 2, 5]) {
        const full = pageOf(search, page, dir, null, short);
        for (const way of [{ depthPerRow: 1, listedEdge: 0 }, { depthPerRow: 3, listedEdge: 3 }, { depthPerRow: 50, listedEdge: 2000 }]) {
          expect(pageOf(search, page, dir, way, short), `${search} ${dir} page ${page} ${JSON.stringify(way)}`).toEqual(full);
        }
      }
    }
  }
  // Both ways were taken, so the pages above hold for the quick one, not only for the full ranking.
  expect(new Set(short)).toEqual(new Set([true, false]));
  // The exact code leads its page; a removed code finds nothing by itself.
  expect(pageOf("200000", 1, "desc", null, [])[0]).toMatch(/-50$/);
  expect(pageOf("2000999000111", 1, "desc", null, [])).toEqual([]);
});
