// A text search sorted by creation time may take its page from the scores and the creation-time index
// instead of ranking every match; whichever way it goes, the page must be the full ranking's.
import { afterAll, beforeAll, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS, type ProductListFilters } from "../../src/catalogue/productListRepo";
import { productListStatement, SHORT_WAY, type ShortWay } from "../../src/catalogue/productListSql";

const SHOP = "s1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const at = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString();

let d: NativeDouble;
beforeAll(async () => {
  d = await bootedDouble();
  const item = d.db.prepare(`INSERT INTO inventory (id, name, shop_id, created_by, created_at, is_active, deleted_at)
    VALUES (?, ?, ?, 'u1', ?, ?, ?)`);
  const add = (id: string, name: string, minutesAgo: number, o: { active?: 0 | 1; deleted?: boolean; shop?: string } = {}) =>
    item.run(id, name, o.shop ?? SHOP, at(minutesAgo), o.active ?? 1, o.deleted ? at(0) : null);
  // Written oldest first, as a till writes them.
  add("coded", "Coffee 1", 9000);
  // Better scores, but among the oldest products.
  for (let n = 1; n <= 3; n++) add(`tt${n}`, `Tea tea ${n}`, 5004 - n);
  // One shape of name, so one score: the tie the creation order settles; five share a minute, written
  // against their name order, so names settle those.
  const tie = Array.from({ length: 40 }, (_, i) => i + 1).map((n) => ({ n, minutesAgo: n <= 5 ? 65 : n * 10 }));
  for (const { n, minutesAgo } of tie.sort((a, b) => b.minutesAgo - a.minutesAgo || a.n - b.n)) add(`t${n}`, `Tea ${n <= 5 ? 6 - n : n}`, minutesAgo);
  // Worse scores, among the newest.
  for (let n = 4; n >= 1; n--) add(`long${n}`, `Tea leaf blend extra ${n}`, n);
  // Newest of all, but filtered out.
  add("archived", "Tea 41", 0.5, { active: 0 });
  add("gone", "Tea 42", 0.4, { deleted: true });
  add("elsewhere", "Tea 43", 0.3, { shop: "s2" });
  // Of the tie's shape and created among it, but written last: it reached this till late.
  add("late", "Tea 99", 205);
  d.db.prepare("INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES ('b1', ?, 'coded', 'tea123', 1)").run(SHOP);
});
afterAll(() => d.close());

const ask = (search: string, page: number, o: { dir?: "asc" | "desc"; filters?: Partial<ProductListFilters>; limit?: number } = {}) =>
  productListParams({
    shopId: SHOP, locationId: null, search, filters: { ...PRODUCT_LIST_FILTERS, ...o.filters }, columns: PRODUCT_COLUMN_VIEW,
    sortKey: "createdAt", sortDir: o.dir ?? "desc", page, limit: o.limit ?? 5,
  });
const run = (search: string, page: number, o: Parameters<typeof ask>[2], way: ShortWay | null) => {
  const { sql, params } = productListStatement(ask(search, page, o), NOW, way);
  const ids = (d.db.prepare(sql).all(params) as { id: string }[]).map((r) => r.id);
  const short = sql.includes("checked AS")
    ? (d.db.prepare(`${sql.slice(0, sql.indexOf("picked AS ("))} x AS (SELECT 1) SELECT ok FROM checked`).get(params) as { ok: number }).ok
    : 0;
  return { ids, short: short === 1 };
};

it.each([
  ["t", 1, {}], ["tea", 1, {}], ["tea", 1, { limit: 4 }], ["te", 2, {}], ["tea", 3, {}], ["tea", 9, {}], ["tea", 1, { dir: "asc" as const }],
  ["tea", 2, { dir: "asc" as const }], ["tea", 1, { filters: { status: "archived" as const } }], ["tea123", 1, {}], ["tea 1", 1, {}],
])("%s, page %i, %o: the full ranking's page, the edge's matches listed or read along the index", (search, page, o) => {
  const full = run(search, page, o, null).ids;
  expect(full.length).toBeGreaterThan(0);
  const ways = [1, 3, 50].flatMap((depthPerRow) => [0, 1, 5, 100].map((listedEdge) => run(search, page, o, { depthPerRow, listedEdge })));
  expect(ways.map((w) => w.ids)).toEqual(ways.map(() => full));
});

it("takes the short way for a text whether the edge's matches are listed or read along the index, and not for a barcode or other filters", () => {
  expect([
    run("tea", 1, {}, SHORT_WAY).short, run("tea", 2, { dir: "asc" }, SHORT_WAY).short,
    run("tea123", 1, {}, SHORT_WAY).short, run("tea", 1, {}, { ...SHORT_WAY, listedEdge: 0 }).short,
    run("tea", 1, { filters: { status: "archived" } }, SHORT_WAY).short, run("coffee", 1, {}, SHORT_WAY).short,
  ]).toEqual([true, true, false, true, false, true]);
});

it("gives the full ranking's pages over a shop of mixed names, shared creation times and products written out of order", () => {
  const shop = "mixed";
  let seed = 7;
  const next = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
  const words = ["bag", "bread", "brown", "rice", "bean", "salt"];
  const item = d.db.prepare(`INSERT INTO inventory (id, name, shop_id, created_by, created_at, is_active, deleted_at) VALUES (?, ?, ?, 'u1', ?, ?, ?)`);
  const rows = Array.from({ length: 300 }, (_, n) => ({
    n,
    name: `${Array.from({ length: 1 + next(3) }, () => words[next(words.length)]).join(" ")} ${n}`,
    // Every tenth product shares its minute with others, as an import writes them.
    minutesAgo: n % 10 === 0 ? 500 : 1000 - n * 3,
  }));
  // Mostly written in the order they were created; one in eight reached this till late.
  const late = rows.filter((r) => r.n % 8 === 3);
  for (const r of [...rows.filter((r) => r.n % 8 !== 3).sort((a, b) => b.minutesAgo - a.minutesAgo), ...late]) {
    item.run(`m${r.n}`, r.name, shop, at(r.minutesAgo), r.n % 13 === 0 ? 0 : 1, r.n % 17 === 0 ? at(0) : null);
  }
  const pageOf = (search: string, page: number, dir: "asc" | "desc", way: ShortWay | null) => {
    const p = productListParams({
      shopId: shop, locationId: null, search, filters: PRODUCT_LIST_FILTERS, columns: PRODUCT_COLUMN_VIEW, sortKey: "createdAt", sortDir: dir, page, limit: 10,
    });
    const { sql, params } = productListStatement(p, NOW, way);
    if (sql.includes("checked AS")) {
      const ok = (d.db.prepare(`${sql.slice(0, sql.indexOf("picked AS ("))} x AS (SELECT 1) SELECT ok FROM checked`).get(params) as { ok: number }).ok;
      short.push(ok === 1);
    }
    return (d.db.prepare(sql).all(params) as { id: string }[]).map((r) => r.id);
  };
  const short: boolean[] = [];
  for (const search of ["b", "br", "bag", "bread b", "ri", "s"]) {
    for (const dir of ["desc", "asc"] as const) {
      for (const page of [1, 2, 4]) {
        const full = pageOf(search, page, dir, null);
        for (const way of [{ depthPerRow: 1, listedEdge: 0 }, { depthPerRow: 2, listedEdge: 5 }, SHORT_WAY]) {
          expect(pageOf(search, page, dir, way), `${search} ${dir} page ${page} ${JSON.stringify(way)}`).toEqual(full);
        }
      }
    }
  }
  // Both ways were gone: the pages above hold for the short one, not only for the fall-back.
  expect(new Set(short)).toEqual(new Set([true, false]));
});

it("takes the short way for a shop whose newest products were written first, as a first download or an import leaves them", () => {
  const shop = "download";
  const item = d.db.prepare(`INSERT INTO inventory (id, name, shop_id, created_by, created_at) VALUES (?, ?, ?, 'u1', ?)`);
  // Thirty products made together (one creation time) reach this till first, then 3,000 older ones.
  for (let n = 0; n < 30; n++) item.run(`new${n}`, `Tea new ${n}`, shop, at(1));
  for (let n = 0; n < 3000; n++) item.run(`old${n}`, `Tea old ${n}`, shop, at(10_000 - n));
  const ask = (page: number) => productListParams({
    shopId: shop, locationId: null, search: "tea", filters: PRODUCT_LIST_FILTERS, columns: PRODUCT_COLUMN_VIEW, sortKey: "createdAt", sortDir: "desc", page, limit: 20,
  });
  for (const page of [1, 2]) {
    const { sql, params } = productListStatement(ask(page), NOW, SHORT_WAY);
    const ok = (d.db.prepare(`${sql.slice(0, sql.indexOf("picked AS ("))} x AS (SELECT 1) SELECT ok FROM checked`).get(params) as { ok: number }).ok;
    const full = productListStatement(ask(page), NOW, null);
    expect([ok, (d.db.prepare(sql).all(params) as { id: string }[]).map((r) => r.id)])
      .toEqual([1, (d.db.prepare(full.sql).all(full.params) as { id: string }[]).map((r) => r.id)]);
  }
});
