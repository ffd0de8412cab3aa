import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { ExpiryItemsLocalPull } from "../../src/stockRemovals/expiryRepo";
import { daysToExpiryText, EXPIRING_STOCK_ADDRESS, EXPIRING_STOCK_SECTION, EXPIRING_VIEW, EXPIRY_ITEMS_DEFAULT_FILTERS, PRODUCTS_LIST_PARAM, expiryActions, urgencyOf, writeOffCategory, type ExpiryFilters } from "../../src/stockRemovals/expiryRules";
import { RemovedItemListLocalRepo, type RemovedKpis } from "../../src/stockRemovals/removedItemsRepo";
import { REMOVED_ITEMS_DEFAULT_FILTERS, type RemovedItemFilters } from "../../src/stockRemovals/removedItemsRules";
import { midnightDaysAgo } from "../../src/salesLog/salesLogRules";
import { SECTIONS } from "../../src/app/navigation";

const SHOP = "s1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const TODAY = "2026-12-13";
const ago = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

function inserter(d: NativeDouble) {
  return (table: string, row: Record<string, unknown>) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
}

describe("days to expiry", () => {
  it.each([
    [-5, "expired", "Expired 5 days ago"],
    [-1, "expired", "Expired yesterday"],
    [0, "critical", "Expires today"],
    [1, "critical", "Tomorrow"],
    [7, "critical", "In 7 days"],
    [8, "warning", "In 8 days"],
    [30, "warning", "In 30 days"],
    [31, "upcoming", "In 31 days"],
  ])("%i days: %s, %s", (days, urgency, text) => {
    expect([urgencyOf(days), daysToExpiryText(days)]).toEqual([urgency, text]);
  });

  // The hint above the list tells only of what the role may do with a batch.
  it.each([
    [true, true, { markDown: true, writeOff: true, notice: null, hint: "Click a batch to mark it down or write it off." }],
    [true, false, { markDown: true, writeOff: false, notice: null, hint: "Click a batch to mark it down." }],
    [false, true, { markDown: false, writeOff: true, notice: null, hint: "Click a batch to write it off." }],
    [false, false, { markDown: false, writeOff: false, notice: "Your role can't change stock or prices. Ask the owner.", hint: null }],
  ])("prices %s, stock %s: offers each action and tells of it only with its right", (prices, stock, want) => {
    expect(expiryActions(prices, stock)).toEqual(want);
  });

  it("writes off under the category named for expiry", () => {
    expect(writeOffCategory([{ name: "Damaged" }, { name: "Past EXPIRY date" }, { name: "Expired" }])).toEqual({ name: "Past EXPIRY date" });
    expect(writeOffCategory([{ name: "Damaged" }])).toBeNull();
  });
});

// Batches on 13 December: b1 (yesterday) has one unit that an unsent sale took; b2 today; b3 and b4 a
// week and eight days out; b5 the last day listed, b6 the day after; b7 has no day; b8 is long expired
// and empty; b9 withdrawn. The yoghurt's variant (b10, at the back room) answers to its own barcode and
// the product's; the crate's name holds that barcode's digits and expires sooner (b11).
it("the overview's Expiring card and the products screen's Expiring soon open the expiring list with the products", () => {
  const at = new URL(EXPIRING_STOCK_ADDRESS, "http://app.invalid");
  expect([at.pathname, at.searchParams.get(PRODUCTS_LIST_PARAM), at.searchParams.get("view")]).toEqual(["/dashboard", EXPIRING_VIEW, null]);
  expect(SECTIONS.get(at.searchParams.get("tab")!)?.id).toBe(EXPIRING_STOCK_SECTION);
});

describe("the expiring list on the till", () => {
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = inserter(d);
    ins("shop_locations", { id: "l1", shop_id: SHOP, name: "Front" });
    ins("shop_locations", { id: "l2", shop_id: SHOP, name: "Back room" });
    for (const [id, name] of [["milk", "Milk"], ["bread", "Bread"], ["yog", "Yoghurt"], ["crate", "Crate 600111"]]) {
      ins("inventory", { id, name, shop_id: SHOP, created_by: "u1" });
    }
    ins("item_options", { id: "o1", shop_id: SHOP, item_id: "yog", name: "Strawberry" });
    ins("item_barcodes", { id: "bc1", shop_id: SHOP, item_id: "yog", barcode: "600100", is_primary: 1 });
    ins("item_barcodes", { id: "bc2", shop_id: SHOP, item_id: "yog", option_id: "o1", barcode: "600111", is_primary: 0 });
    const batch = (id: string, item: string, expiry: string | null, qty: number, cost: number | null, o: { loc?: string; option?: string; deleted?: boolean } = {}) =>
      ins("stock_batches", {
        id, shop_id: SHOP, item_id: item, option_id: o.option ?? null, location_id: o.loc ?? "l1", batch_source: "purchase", qty_initial: 10,
        qty_remaining: qty, cost, expiry_date: expiry, source_ledger_id: `led-${id}`, sync_seq: 1, deleted_at: o.deleted ? ago(1) : null,
      });
    batch("b1", "milk", "2026-12-12", 1, 4);
    batch("b2", "milk", "2026-12-13", 2, 5);
    batch("b3", "bread", "2026-12-20", 3, 10);
    batch("b4", "bread", "2026-12-21", 1, 50);
    batch("b5", "bread", "2027-01-12", 4, 30);
    batch("b6", "bread", "2027-01-13", 4, 30);
    batch("b7", "bread", null, 4, 30);
    batch("b8", "milk", "2026-11-01", 0, 4);
    batch("b9", "milk", "2026-12-14", 3, 4, { deleted: true });
    batch("b10", "yog", "2026-12-15", 6, 20, { loc: "l2", option: "o1" });
    batch("b11", "crate", "2026-12-14", 1, 1);
    ins("stock_ledger", { id: "sale1", shop_id: SHOP, item_id: "milk", location_id: "l1", delta: -1, reason: "sale", sync_seq: 0, created_by: "u1" });
  });
  afterAll(() => d.close());

  const list = async (f: Partial<ExpiryFilters>) => (await ExpiryItemsLocalPull.list(SHOP, { ...EXPIRY_ITEMS_DEFAULT_FILTERS, ...f }, 1, TODAY)).data.map((r) => r.batchId);

  it.each<[string, Partial<ExpiryFilters>, string[]]>([
    ["sooner first, with stock left after unsent sales, within 30 days", {}, ["b2", "b11", "b10", "b3", "b4", "b5"]],
    ["further first", { sortDir: "desc" }, ["b5", "b4", "b3", "b10", "b11", "b2"]],
    ["by cost", { sortCol: "cost" }, ["b11", "b2", "b3", "b10", "b5", "b4"]],
    ["expired only, empty ones too", { expiredOnly: true, inStockOnly: false }, ["b8", "b1"]],
    ["one location", { locationId: "l2" }, ["b10"]],
    ["a variant's barcode comes before a name that holds it", { search: "600111" }, ["b10", "b11"]],
    ["the product's barcode", { search: "600100" }, ["b10"]],
    ["a name prefix", { search: "bre" }, ["b3", "b4", "b5"]],
    ["nothing but punctuation matches no name", { search: "**" }, []],
  ])("%s", async (_name, f, ids) => {
    expect(await list(f)).toEqual(ids);
  });

  it("names the batch, its place, its barcodes and how near its day is", async () => {
    const rows = (await ExpiryItemsLocalPull.list(SHOP, { ...EXPIRY_ITEMS_DEFAULT_FILTERS, expiredOnly: true, inStockOnly: false }, 1, TODAY)).data;
    expect(rows[1]).toMatchObject({ itemName: "Milk", locationName: "Front", qtyRemaining: 0, daysToExpiry: -1, urgency: "expired" });
    const [yog] = (await ExpiryItemsLocalPull.list(SHOP, { ...EXPIRY_ITEMS_DEFAULT_FILTERS, locationId: "l2" }, 1, TODAY)).data;
    expect(yog).toMatchObject({ variantName: "Strawberry", locationName: "Back room", barcode: "600100", variantBarcode: "600111", daysToExpiry: 2, urgency: "critical", cost: 20 });
  });
});

// Removals on 13 December: H (an unknown product, no category), A, B, C (a count correction, which
// does not count against profit) and D (40 days back) fall in the 90 days; E is 100 days old; F was
// withdrawn and G belongs to another shop.
describe("the removed-items log on the till", () => {
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = inserter(d);
    ins("users", { id: "u1", full_name: "Ada Owner", email: "a@x.test" });
    ins("users", { id: "u2", full_name: "Bayo Clerk", email: "b@x.test" });
    ins("inventory", { id: "milk", name: "Milk", shop_id: SHOP, created_by: "u1" });
    ins("inventory", { id: "bread", name: "Bread", shop_id: SHOP, created_by: "u1" });
    ins("removed_item_categories", { id: "exp", shop_id: SHOP, name: "Expired", affects_pnl: 1 });
    ins("removed_item_categories", { id: "dmg", shop_id: SHOP, name: "Damaged", affects_pnl: 1 });
    ins("removed_item_categories", { id: "cnt", shop_id: null, name: "Count correction", affects_pnl: 0, is_system: 1 });
    const removal = (id: string, item: string, qty: number, cost: number | null, category: string | null, by: string, days: number, o: { shop?: string; deleted?: boolean } = {}) =>
      ins("removed_items", {
        id, shop_id: o.shop ?? SHOP, item_id: item, quantity: qty, unit_cost: cost, category_id: category, removed_by: by, location_id: "l1",
        created_at: ago(days), deleted_at: o.deleted ? ago(1) : null,
      });
    removal("H", "gone", 1, 5, null, "u1", 1);
    removal("A", "milk", 2, 100, "exp", "u1", 2);
    removal("B", "bread", 1, 50, "dmg", "u2", 5);
    removal("C", "milk", 3, 10, "cnt", "u1", 10);
    removal("D", "bread", 1, 40, "dmg", "u1", 40);
    removal("E", "milk", 5, 100, "exp", "u1", 100);
    removal("F", "milk", 9, 100, "exp", "u1", 3, { deleted: true });
    removal("G", "milk", 9, 100, "exp", "u1", 3, { shop: "s2" });
  });
  afterAll(() => d.close());

  const read = (f: Partial<RemovedItemFilters>, userId: string | null = null) =>
    RemovedItemListLocalRepo.list(SHOP, { ...REMOVED_ITEMS_DEFAULT_FILTERS, ...f }, 1, userId, NOW);
  const k = (totalRemovals: number, distinctProducts: number, distinctCategories: number, totalLosses: number): RemovedKpis => ({
    totalRemovals, distinctProducts, distinctCategories, totalLosses,
  });
  const last30 = midnightDaysAgo(30, NOW).toISOString();

  it.each<[string, Partial<RemovedItemFilters>, string[], RemovedKpis, { totalRemovals: number; totalLosses: number }]>([
    // The window before a 90-day window lies wholly before the floor, so it holds nothing.
    ["the last 90 days", {}, ["H", "A", "B", "C", "D"], k(5, 3, 3, 295), { totalRemovals: 0, totalLosses: 0 }],
    ["a start 120 days back is cut at 90", { dateFrom: ago(120) }, ["H", "A", "B", "C", "D"], k(5, 3, 3, 295), { totalRemovals: 0, totalLosses: 0 }],
    ["the last 30 days against the 30 before", { dateFrom: last30 }, ["H", "A", "B", "C"], k(4, 3, 3, 255), { totalRemovals: 1, totalLosses: 40 }],
    ["a category that does not count against profit", { categoryId: "cnt" }, ["C"], k(1, 1, 1, 0), { totalRemovals: 0, totalLosses: 0 }],
    ["one remover", { removedBy: "u2" }, ["B"], k(1, 1, 1, 50), { totalRemovals: 0, totalLosses: 0 }],
    ["one product", { itemId: "bread", dateFrom: last30 }, ["B"], k(1, 1, 1, 50), { totalRemovals: 1, totalLosses: 40 }],
  ])("%s", async (_name, f, ids, current, previous) => {
    const page = await read(f);
    expect(page.data.map((r) => r.id)).toEqual(ids);
    expect(page.kpis).toEqual({ current, previous });
  });

  it("sorts through its fixed table, undated and unnamed last, and names each row", async () => {
    const ids = async (f: Partial<RemovedItemFilters>) => (await read(f)).data.map((r) => r.id);
    expect(await ids({ sort: "lossValue" })).toEqual(["A", "B", "D", "C", "H"]);
    expect(await ids({ sort: "itemName", sortDir: "asc" })).toEqual(["B", "D", "A", "C", "H"]);
    expect(await ids({ sort: "quantity; DROP TABLE removed_items" as never })).toEqual(["H", "A", "B", "C", "D"]);
    expect((await read({})).data[2]).toMatchObject({ itemName: "Bread", removedByName: "Bayo Clerk", categoryName: "Damaged", lossValue: 50, affectsPnl: true });
  });

  it("groups the window's removals by category", async () => {
    const rows = await RemovedItemListLocalRepo.breakdown(SHOP, { ...REMOVED_ITEMS_DEFAULT_FILTERS }, null, NOW);
    expect(rows.map((r) => [r.categoryId, r.count, r.quantity, r.lossValue, r.affectsPnl])).toEqual([
      ["exp", 1, 2, 200, true],
      ["dmg", 2, 2, 90, true],
      ["cnt", 1, 3, 30, false],
      [null, 1, 1, 5, true],
    ]);
  });

  it("a role limited to its own records sees only its own removals, whoever is chosen; no read right is refused", async () => {
    const ins = inserter(d);
    ins("roles", { id: "r-clerk", shop_id: SHOP, name: "Clerk", slug: "clerk" });
    ins("role_permissions", { id: "rp1", role_id: "r-clerk", resource: "inventory", actions_mask: 1, view_own_records: 1, shop_id: SHOP });
    ins("user_shop_roles", { id: "usr2", user_id: "u2", shop_id: SHOP, role_id: "r-clerk" });
    expect((await read({ removedBy: "u1" }, "u2")).data.map((r) => r.id)).toEqual(["B"]);
    expect((await RemovedItemListLocalRepo.breakdown(SHOP, { ...REMOVED_ITEMS_DEFAULT_FILTERS }, "u2", NOW)).map((r) => r.categoryId)).toEqual(["dmg"]);
    await expect(read({}, "nobody")).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
  });
});
