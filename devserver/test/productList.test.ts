import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { seedId } from "../src/seed.js";
import { CASHIER, SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
let owner: string;
let cashier: string;
serverForFile((d) => (dev = d));

const MAIN = seedId("location:main");
const ago = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();
const day = (days: number) => ago(days).slice(0, 10);
const get = (path: string, token = owner) => call(dev, `/v1/shops/${SHOP}/inventory${path}`, { token });
const ids = (a: { body: { data: Array<{ id: string }> } }) => a.body.data.map((r) => r.id);

// Two products of our own beside the demo shop's 300: a shirt with two variants (one stocked at a
// second location only) and a tea whose code is also the start of another product's name.
async function seed(): Promise<void> {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
  const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: SHOP, ...r } });
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [
      row("shop_locations", { id: "loc-2", name: "Back store" }),
      row("inventory", { id: "shirt", name: "Road shirt", has_options: 1, is_active: 1, low_stock_alert: 2, created_at: ago(1) }),
      row("item_options", { id: "shirt-s", item_id: "shirt", name: "Small", option_type: "size", is_active: 1 }),
      row("item_options", { id: "shirt-l", item_id: "shirt", name: "Large", option_type: "size", is_active: 1 }),
      row("item_pricing", { id: "p-s", item_id: "shirt", option_id: "shirt-s", selling_price: 2000, cost_price: 1000, is_base: 1, multiplier: 1 }),
      row("item_pricing", { id: "p-l", item_id: "shirt", option_id: "shirt-l", selling_price: 4000, cost_price: 3000, is_base: 1, multiplier: 1 }),
      row("item_barcodes", { id: "bc-s", item_id: "shirt", option_id: "shirt-s", barcode: "SHIRT-S01", is_primary: 1 }),
      row("stock_ledger", { id: "lg-s", item_id: "shirt", option_id: "shirt-s", location_id: "loc-2", delta: 4, reason: "opening_stock", occurred_at: ago(2) }),
      row("stock_ledger", { id: "lg-s2", item_id: "shirt", option_id: "shirt-s", location_id: "loc-2", delta: -1, reason: "sale", occurred_at: ago(1) }),
      row("stock_batches", { id: "sb-s", item_id: "shirt", option_id: "shirt-s", location_id: "loc-2", batch_source: "opening_stock", qty_initial: 4, qty_remaining: 3, expiry_date: day(-10), source_ledger_id: "lg-s" }),
      row("inventory", { id: "tea", name: "Road tea", has_options: 0, is_active: 1, created_at: ago(40) }),
      row("item_pricing", { id: "p-t", item_id: "tea", selling_price: 500, cost_price: 300, is_base: 1, multiplier: 1 }),
      row("item_pricing", { id: "p-t6", item_id: "tea", selling_price: 2700, cost_price: 1800, is_base: 0, multiplier: 6, measurement_id: seedId("measure:pack") }),
      row("item_barcodes", { id: "bc-t", item_id: "tea", barcode: "ROADTEA1", is_primary: 1 }),
      row("inventory", { id: "decoy", name: "Roadtea1 poster", has_options: 0, is_active: 1, created_at: ago(0.5) }),
      row("stock_ledger", { id: "lg-d", item_id: "decoy", location_id: MAIN, delta: 1, reason: "opening_stock" }),
      row("sales", { id: "sale-1", sales_location_id: "loc-2", total_price: 2000, created_at: ago(1) }),
      row("sold_items", { id: "si-1", sales_id: "sale-1", item_id: "shirt", option_id: "shirt-s", quantity: 1, total_price: 2000, total_profit: 1000 }),
    ],
  });
}

describe("the products screen's list", () => {
  before(seed);

  test("pages of the asked size with one row's look-ahead; a later page continues without repeats", async () => {
    const first = await get("/products?limit=20&page=1&status=active&sort_key=name&sort_dir=asc");
    assert.equal(first.status, 200);
    assert.equal(first.body.data.length, 20);
    assert.equal(first.body.has_more, true);
    const second = await get("/products?limit=20&page=2&status=active&sort_key=name&sort_dir=asc");
    assert.equal(second.body.data.length, 20);
    assert.equal(ids(first).filter((id: string) => ids(second).includes(id)).length, 0);
    const names = [...first.body.data, ...second.body.data].map((r: { name: string }) => r.name.toLowerCase());
    assert.deepEqual(names, [...names].sort());
    const last = await get("/products?limit=100&page=4&status=active");
    assert.equal(last.body.has_more, false);
    assert.equal(last.body.data.length, 3);
  });

  test("an exact barcode leads even when the text ranks another product first", async () => {
    const a = await get("/products?search=ROADTEA1&barcode=ROADTEA1&sort_key=createdAt&sort_dir=desc");
    assert.deepEqual(ids(a), ["tea", "decoy"]);
  });

  test("filters", async () => {
    const cases: Array<[string, string, string[]]> = [
      ["at the second location only what is stocked there", "location_id=loc-2", ["shirt"]],
      ["with variants", "variants=has", ["shirt"]],
      ["price range over the variants' average", "search=road&price_min=2500&price_max=3500", ["shirt"]],
      ["price floor", "search=road&price_min=600", ["shirt"]],
      ["created in the last 7 days", "search=road&created_date=last-7d", ["decoy", "shirt"]],
      ["no sales in 30 days", "search=road&performance=no-sales", ["decoy", "tea"]],
      ["out of stock (no movement counts as 0)", "search=road&stock_filter=out-of-stock", ["tea"]],
    ];
    for (const [what, query, want] of cases) {
      const a = await get(`/products?${query}&sort_key=name&sort_dir=asc&limit=50`);
      assert.deepEqual(ids(a).sort(), want.sort(), what);
    }
  });

  test("a row's figures at a location: stock, price range, 30-day sales when asked", async () => {
    const a = await get("/products?location_id=loc-2&has_30d_selected=true");
    const [shirt] = a.body.data;
    assert.deepEqual(
      [shirt.stock, shirt.price, shirt.priceMin, shirt.priceMax, shirt.cost, shirt.sold30d, shirt.revenue30d, shirt.soldAllTime, shirt.lastSoldAt],
      [3, 3000, 2000, 4000, 2000, 1, 2000, 1, day(1)],
    );
    const plain = await get("/products?location_id=loc-2");
    assert.equal(plain.body.data[0].sold30d, 0);
  });

  test("key figures at a location and everywhere", async () => {
    const there = await get("/products/kpis?location_id=loc-2&status=active");
    assert.deepEqual(there.body, { total_products: 1, total_qty: 3, low_stock: 0, out_of_stock: 0, expiring_soon: 1, expired: 0, revenue_30d: 2000, inventory_value: 3000 });
    const all = await get("/products/kpis?status=active");
    assert.equal(all.body.total_products, 303);
  });

  test("a product's detail: variants active first by name, stock per location, recent movements", async () => {
    const a = await get("/products/shirt/details?location_id=loc-2");
    assert.equal(a.status, 200);
    assert.deepEqual(a.body.variants.map((v: { name: string; stock: number; sku: string | null }) => [v.name, v.stock, v.sku]), [["Large", 0, null], ["Small", 3, "SHIRT-S01"]]);
    assert.deepEqual(a.body.stock_by_location, [{ location_id: "loc-2", location_name: "Back store", quantity: 3 }]);
    assert.deepEqual(a.body.recent_movements.map((m: { type: string; quantity: number }) => [m.type, m.quantity]), [["sale", -1], ["opening_stock", 4]]);
    assert.equal((await get("/products/nothing/details")).status, 404);
  });

  test("rights: another shop, and a role without inventory reading", async () => {
    assert.equal((await call(dev, `/v1/shops/${seedId("shop:other")}/inventory/products`, { token: owner })).status, 403);
    await control(dev, "POST", "/changes", { shop_id: SHOP, changes: [{ table: "role_permissions", row: { id: seedId("perm:cashier:inventory"), actions_mask: 0 } }] });
    assert.equal((await get("/products", cashier)).status, 403);
    assert.equal((await get("/products/kpis", cashier)).status, 403);
    // Selling still lists what the till may sell.
    assert.equal((await get("/products/selector?type=SALES", cashier)).status, 200);
    await seed();
  });
});

describe("the till's product lists in a browser", () => {
  before(seed);

  test("the till lists only what is stocked at its location; a barcode leads; pages of 20", async () => {
    const there = await get("/products/selector?type=SALES&location_id=loc-2&limit=20&page=1");
    assert.deepEqual(ids(there), ["shirt"]);
    assert.equal(there.body.data[0].qty, 3);
    const buying = await get("/products/selector?type=PURCHASES&search=road&barcode=ROADTEA1&limit=20&page=1");
    assert.deepEqual(ids(buying), ["tea", "shirt", "decoy"]);
    assert.deepEqual(buying.body.data[0].pricingTiers.map((t: { multiplier: number; name: string }) => [t.multiplier, t.name]), [[1, ""], [6, "Pack"]]);
    assert.equal(buying.body.data[0].hasOtherPrices, true);
    const p1 = await get("/products/selector?type=PURCHASES&limit=20&page=1");
    const p2 = await get("/products/selector?type=PURCHASES&limit=20&page=2");
    assert.equal(p1.body.has_more, true);
    assert.equal(ids(p1).filter((id: string) => ids(p2).includes(id)).length, 0);
  });

  test("by barcode: a variant's code, a code not stocked here, an unknown code", async () => {
    const v = await get("/products/barcode/SHIRT-S01?type=SALES&location_id=loc-2");
    assert.deepEqual([v.status, v.body.id, v.body.productId, v.body.qty], [200, "shirt-s", "shirt", 3]);
    const away = await get(`/products/barcode/ROADTEA1?type=SALES&location_id=${MAIN}`);
    assert.deepEqual([away.status, away.body.error.code], [404, "not_stocked"]);
    assert.equal((await get("/products/barcode/NOPE0000?type=PURCHASES")).status, 404);
  });

  test("variants by name and fresh cart rows", async () => {
    const v = await get("/products/shirt/variants?type=SALES&location_id=loc-2");
    assert.deepEqual(v.body.map((r: { name: string; qty: number }) => [r.name, r.qty]), [["Large", 0], ["Small", 3]]);
    const r = await call(dev, `/v1/shops/${SHOP}/inventory/selector/refresh`, {
      method: "POST", token: owner, json: { location_id: "loc-2", type: "SALES", items: [{ id: "tea", is_variant: false }, { id: "shirt-s", is_variant: true }, { id: "gone" }] },
    });
    assert.deepEqual(r.body.data.map((x: { id: string; qty: number }) => [x.id, x.qty]), [["tea", 0], ["shirt-s", 3]]);
  });
});
