// Search texts with punctuation, operators, emoji and other scripts: the expression is valid FTS5, and
// a product is found by typing its own name, whatever characters that name holds.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { buildFts5MatchQuery, pickProducts, searchProducts, searchProductsForRemoval } from "../../src/db/search";
import { PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS, ProductListDbRepo, productListParams } from "../../src/catalogue/productListRepo";
import { ProductSelectorLocalRepo } from "../../src/selling/cartProductsRepo";
import { BrandsScreenLocalRepo } from "../../src/catalogue/brandRepo";

describe("match expressions of hostile texts", () => {
  it.each([
    // A lone comma once became the empty phrase "","*, which no row matches, so nothing was found.
    ['Item", no 4321', "item* AND no* AND 4321*"],
    ['"', ""],
    [",", ""],
    ["*", ""],
    ["_", ""],
    ["+ . ' ,", ""],
    ["🍕", ""],
    ["Pizza 🍕", "pizza*"],
    ['a"b', "a* AND b*"],
    ["NEAR(", "near*"],
    ["AND", "and*"],
    ["OR NOT", "or* AND not*"],
    ["-x", "x*"],
    ["col:val", "col* AND val*"],
    ["Salt , Fine", "salt* AND fine*"],
    ["a,b", '"a,b"*'],
    ["شاي أخضر", '"شاي"* AND "أخضر"*'],
  ])("%j gives %j", (text, want) => {
    expect(buildFts5MatchQuery(text)).toBe(want);
  });
});

// Each product's name holds one hostile piece beside ordinary words.
const NAMED = [
  'Item", no 4321',
  "Salt , Fine",
  "Pizza 🍕 Slice",
  "Tea + Milk",
  "Jar _ Lid",
  "Cup . Saucer",
  'Screw a"b',
  "NEAR( Kettle",
  "Bread AND Butter",
  "Pen -x",
  "col:val Label",
  "شاي أخضر",
];
// Texts that leave nothing to search for.
const BARE = ['"', ",", "*", "🍕", "_", "NEAR(", "AND", "-x", "col:val", "شاي", "\u0000", "'\"--"];

const SHOP = "s1";
let d: NativeDouble;
beforeAll(async () => {
  d = await bootedDouble();
  const ins = d.db.prepare("INSERT INTO inventory (id, shop_id, name, created_by, tax_rate, brand_id) VALUES (?, ?, ?, 'u', 0, 'br1')");
  NAMED.forEach((name, i) => ins.run(`n${i}`, SHOP, name));
});
afterAll(() => d.close());

const ids = (rows: readonly { id?: unknown }[]) => rows.map((r) => r.id);
const listAsk = (search: string) =>
  productListParams({ shopId: SHOP, locationId: null, search, filters: PRODUCT_LIST_FILTERS, columns: PRODUCT_COLUMN_VIEW, sortKey: "createdAt", sortDir: "desc", page: 1 });

// Every product search of the till and the back office, as its screen calls it.
const SEARCHES: [string, (text: string) => Promise<readonly { id?: unknown }[]>][] = [
  ["full-text table", async (t) => d.db.prepare("SELECT inventory_id AS id FROM inventory_fts WHERE inventory_fts MATCH ?").all(buildFts5MatchQuery(t) || "nothingatall") as { id: unknown }[]],
  ["product selector", async (t) => (await searchProducts({ shopId: SHOP, search: t })).data],
  ["product list", async (t) => (await ProductListDbRepo.getProductList(listAsk(t))).data],
  ["till selector", async (t) => (await ProductSelectorLocalRepo.getSalesProducts({ shopId: SHOP, locationId: null, kind: "PURCHASES", search: t })).data],
  ["brand products", (t) => BrandsScreenLocalRepo.getProducts(SHOP, "br1", true, { search: t, limit: 50, offset: 0 })],
  ["category picker", (t) => pickProducts({ shopId: SHOP, kind: "category", id: "none", inside: false, search: t })],
  ["stock removals", (t) => searchProductsForRemoval(SHOP, t)],
];

describe.each(SEARCHES)("%s", (_, search) => {
  it.each(NAMED.map((name, i) => [name, `n${i}`]))("finds %j by its own name", async (name, id) => {
    expect(ids(await search(name))).toContain(id);
  });

  it("answers every bare hostile text without a failure", async () => {
    for (const text of BARE) await expect(search(text), JSON.stringify(text)).resolves.toBeInstanceOf(Array);
  });
});
