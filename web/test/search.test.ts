import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "./support/boot";
import type { NativeDouble } from "./support/nativeDouble";
import {
  buildFts5MatchQuery,
  catalogSuggestions,
  pickProducts,
  searchCustomers,
  searchProducts,
  searchProductsForRemoval,
  searchSuppliers,
} from "../src/db/search";

describe("buildFts5MatchQuery", () => {
  it.each([
    ["Coca Cola", "coca* AND cola*"],
    ["T-Shirt", "t* AND shirt*"],
    ["  MILK   ", "milk*"],
    ["café", '"café"*'],
    ["12.5", '"12.5"*'],
    ["O'Brien", `"o'brien"*`],
    ['say "hi" (now)', "say* AND hi* AND now*"],
    ["a:b^c*", "a* AND b* AND c*"],
    ["snake_case", "snake_case*"],
    ["---", ""],
    ["", ""],
    ["   ", ""],
    [null, ""],
    [undefined, ""],
  ])("%j gives %j", (text, want) => {
    expect(buildFts5MatchQuery(text)).toBe(want);
  });
});

let d: NativeDouble;
beforeAll(async () => {
  d = await bootedDouble();
  d.db.exec(`
    INSERT INTO customers (id, shop_id, name, phone, created_by) VALUES
      ('c1', 's1', 'O''Brien-Smith', '0801', 'u'),
      ('c2', 's1', 'Obi Okafor', '0802', 'u'),
      ('c3', 's1', 'Ada Obrien', NULL, 'u'),
      ('c4', 's1', 'Olu Gone', NULL, 'u'),
      ('c5', 's2', 'Obrien Other Shop', NULL, 'u');
    UPDATE customers SET deleted_at = '2026-01-01T00:00:00.000Z' WHERE id = 'c4';
    INSERT INTO suppliers (id, shop_id, name, is_active) VALUES
      ('p1', 's1', 'Crème Foods', 1), ('p2', 's1', 'creme wholesale', 1), ('p3', 's1', 'Creme Inactive', 0);
    INSERT INTO inventory (id, shop_id, name, created_by, tax_rate) VALUES
      ('i1', 's1', 'Milk 500ml', 'u', 0), ('i2', 's1', 'Powder 12345 pack', 'u', 0),
      ('i3', 's1', 'Scanner Item', 'u', 0), ('i4', 's1', 'Withdrawn Milk', 'u', 0);
    INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES
      ('b1', 's1', 'i3', '12345', 1), ('b2', 's1', 'i1', '999', 1);
    UPDATE inventory SET deleted_at = '2026-01-01T00:00:00.000Z' WHERE id = 'i4';
    INSERT INTO catalog_products (id, brand_id, subcategory_id, name, normalized_name, slug, tags, last_updated_at)
      VALUES ('k1', 'b', 's', 'Peak Milk', 'peak milk', 'peak-milk', '[]', 'x'),
             ('k2', 'b', 's', 'Milo', 'milo', 'milo', '[]', 'x');
    INSERT INTO catalog_products_fts (product_id, name) VALUES ('k1', 'peak milk'), ('k2', 'milo');
  `);
});
afterAll(() => d.close());

const ids = (rows: { id?: unknown }[]) => rows.map((r) => r.id);

describe("customer and supplier lists", () => {
  it.each([
    ["O'Brien", ["c1"]],
    ["obrien", ["c3"]],
    ["OBI", ["c2"]],
    ["ob", ["c2", "c3"]],
    ["---", ["c3", "c1", "c2"]],
    ["   ", ["c3", "c1", "c2"]],
  ])("customers matching %j", async (search, want) => {
    const res = await searchCustomers({ shopId: "s1", search, pageSize: 10 });
    if (search === "ob") expect(ids(res.data).sort()).toEqual(want);
    else expect(ids(res.data)).toEqual(want);
  });

  it("never lists a withdrawn customer although its full-text row remains", async () => {
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM customer_fts WHERE customer_id = 'c4'").get()).toEqual({ n: 1 });
    expect(ids((await searchCustomers({ shopId: "s1", search: "olu" })).data)).toEqual([]);
  });

  it("finds accented and unaccented spellings alike and skips inactive suppliers", async () => {
    for (const search of ["creme", "CRÈME"]) {
      const res = await searchSuppliers({ shopId: "s1", search, pageSize: 10 });
      expect(ids(res.data).sort()).toEqual(["p1", "p2"]);
    }
  });

  it("reports a further page only when one more row exists", async () => {
    const exact = await searchSuppliers({ shopId: "s1", search: "creme", pageSize: 2 });
    expect([exact.data.length, exact.has_more]).toEqual([2, false]);
    const more = await searchSuppliers({ shopId: "s1", search: "creme", pageSize: 1 });
    expect([more.data.length, more.has_more]).toEqual([1, true]);
    const second = await searchSuppliers({ shopId: "s1", search: "creme", pageSize: 1, page: 2 });
    expect([second.data.length, second.has_more]).toEqual([1, false]);
  });
});

describe("product selector", () => {
  it("lists an exact barcode hit first, before products whose names match the digits", async () => {
    const res = await searchProducts({ shopId: "s1", barcode: "12345", search: "12345" });
    expect(ids(res.data)).toEqual(["i3", "i2"]);
    expect(res.data[0]!.barcode_flag).toBe(1);
  });

  it("lists a product found by name and by barcode once", async () => {
    const res = await searchProducts({ shopId: "s1", barcode: "999", search: "milk" });
    expect(ids(res.data)).toEqual(["i1"]);
  });

  it("finds a product by the prefix of its barcode and never a withdrawn one", async () => {
    expect(ids((await searchProducts({ shopId: "s1", search: "999" })).data)).toEqual(["i1"]);
    expect(ids((await searchProducts({ shopId: "s1", search: "withdrawn" })).data)).toEqual([]);
  });

  it("lists products by name without a search", async () => {
    expect(ids((await searchProducts({ shopId: "s1" })).data)).toEqual(["i1", "i2", "i3"]);
  });
});

describe("catalogue suggestions", () => {
  it("ranks matches and asks nothing for an empty expression", async () => {
    expect(ids(await catalogSuggestions("mil"))).toEqual(expect.arrayContaining(["k1", "k2"]));
    expect(ids(await catalogSuggestions("peak m"))).toEqual(["k1"]);
    const before = d.calls.length;
    expect(await catalogSuggestions("--")).toEqual([]);
    expect(d.calls.length).toBe(before);
  });
});

describe("category and brand pickers, stock-removal search", () => {
  beforeAll(() => {
    d.db.exec(`INSERT INTO inventory (id, shop_id, name, created_by, tax_rate, brand_id) VALUES
        ('j1', 's2', 'Zobo Drink', 'u', 0, 'br1'), ('j2', 's2', 'Zobo Leaves', 'u', 0, NULL), ('j3', 's2', 'Apple', 'u', 0, 'br1');
      INSERT INTO item_category_lists (id, shop_id, item_id, category_id) VALUES ('cl1', 's2', 'j1', 'cat1');`);
  });

  it.each([
    ["category", true, "zobo", ["j1"]],
    ["category", false, "zobo", ["j2"]],
    ["category", false, "", ["j3", "j2"]],
    ["category", true, "--", ["j1"]],
    ["brand", true, "", ["j3", "j1"]],
    ["brand", true, "zobo", ["j1"]],
    ["brand", true, "--", []],
  ] as const)("%s, inside %s, search %j", async (kind, inside, search, want) => {
    const rows = await pickProducts({ shopId: "s2", kind, id: kind === "category" ? "cat1" : "br1", inside, search });
    expect(ids(rows)).toEqual(want);
  });

  it("uses only the exact barcode when one is scanned, and tries typed text as a barcode too", async () => {
    expect(ids(await searchProductsForRemoval("s1", "milk", "12345"))).toEqual(["i3"]);
    expect(ids(await searchProductsForRemoval("s1", "12345"))).toEqual(["i3", "i2"]);
    expect(ids(await searchProductsForRemoval("s1", ""))).toEqual(["i1", "i2", "i3"]);
  });
});
