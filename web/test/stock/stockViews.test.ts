// A product's stock views read from the real shop schema, and the removal categories written through
// the write path.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mergeRemovalReasons, RemovedItemCategoriesDbRepo } from "../../src/stock/removedItemCategoriesRepo";
import { getStockBatch, StockDetailRepo } from "../../src/stock/stockDetailRepo";
import { bootedDouble } from "../support/boot";
import { seedId } from "../support/backend";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";

let d: NativeDouble;
let SHOP: string;
let OWNER: string;
let MAIN: string;
const ITEM = "item-stock";
const NOW = Date.parse("2026-12-14T12:00:00.000Z");

beforeAll(async () => {
  [SHOP, OWNER, MAIN] = (await Promise.all(["shop:main", "user:owner", "location:main"].map(seedId))) as [string, string, string];
});
beforeEach(async () => {
  d = await bootedDouble();
  await loadDemoShop(d, ["users", "shop_locations", "roles", "role_permissions", "user_shop_roles", "removed_item_categories"]);
  d.db.prepare("INSERT INTO shop_locations (id, shop_id, name) VALUES ('back', ?, 'Back store')").run(SHOP);
});

const ledger = (id: string, location: string, delta: number, balance: number | null, entryNo: number | null, occurredAt: string, over: Record<string, unknown> = {}) => {
  const row = { id, shop_id: SHOP, item_id: ITEM, option_id: null, location_id: location, delta, reason: delta > 0 ? "purchase" : "sale", balance_after: balance, entry_no: entryNo, occurred_at: occurredAt, created_at: occurredAt, made_at: null, created_by: OWNER, sync_seq: entryNo === null ? 0 : 10 + (entryNo ?? 0), ...over };
  const keys = Object.keys(row);
  d.db.prepare(`INSERT INTO stock_ledger (${keys.join(", ")}) VALUES (${keys.map(() => "?").join(", ")})`).run(...keys.map((k) => (row as Record<string, unknown>)[k]));
};
const batch = (id: string, qty: number, left: number, expiry: string | null, createdAt: string) =>
  d.db
    .prepare("INSERT INTO stock_batches (id, shop_id, item_id, location_id, batch_source, qty_initial, qty_remaining, cost, expiry_date, source_ledger_id, created_by, created_at, sync_seq) VALUES (?, ?, ?, ?, 'purchase', ?, ?, 100, ?, 'l', ?, ?, 1)")
    .run(id, SHOP, ITEM, MAIN, qty, left, expiry, OWNER, createdAt);

describe("the stock history", () => {
  beforeEach(() => {
    ledger("opening", MAIN, 50, 50, 1, "2026-08-01T08:00:00.000Z"); // before the 90 days: counted, not listed
    ledger("sale", MAIN, -5, null, 2, "2026-12-01T10:00:00.000Z");
    ledger("count", MAIN, -3, 40, 3, "2026-12-05T09:30:00.000Z", { reason: "adjustment", made_at: "2026-12-05T09:00:00.000Z" });
    ledger("offline-sale", MAIN, -2, null, null, "2026-11-30T10:00:00.000Z");
    ledger("back-in", "back", 4, 4, 1, "2026-12-02T10:00:00.000Z");
  });

  it("lists unsent entries first, then newest, with names, balances, late syncs and the figures", async () => {
    const page = await StockDetailRepo.getStockLedger({ shopId: SHOP, itemId: ITEM, optionId: null, locationId: null, reasons: [], page: 1 }, NOW);
    expect(page.data.map((e) => [e.id, e.balanceAfter, e.unsent, e.syncedLate, e.locationName])).toEqual([
      ["offline-sale", 38, true, false, "Main shop"],
      ["count", 40, false, true, "Main shop"],
      ["back-in", 4, false, false, "Back store"],
      ["sale", 45, false, false, "Main shop"],
    ]);
    const owner = d.db.prepare("SELECT full_name FROM users WHERE id = ?").get(OWNER) as { full_name: string };
    expect(page.data.map((e) => e.userName)).toEqual(Array(4).fill(owner.full_name));
    expect(page.data[1]!.madeAt).toBe("2026-12-05T09:00:00.000Z");
    const total = (d.db.prepare("SELECT SUM(quantity) AS q FROM stock_balance_lc WHERE item_id = ?").get(ITEM) as { q: number }).q;
    expect(page.figures).toEqual({ qtyIn: 4, qtyOut: 10, current: total });
  });

  it("filters by location and reason; one location shows no location names", async () => {
    const page = await StockDetailRepo.getStockLedger({ shopId: SHOP, itemId: ITEM, optionId: null, locationId: MAIN, reasons: ["sale"], page: 1 }, NOW);
    expect(page.data.map((e) => [e.id, e.balanceAfter, e.locationName])).toEqual([["offline-sale", 38, null], ["sale", 45, null]]);
    expect(page.figures).toMatchObject({ qtyIn: 0, qtyOut: 7 });
  });
});

describe("the batches", () => {
  it("soonest expiry first and undated last, with this computer's unsent sales taken off the soonest", async () => {
    batch("emptied", 4, 0, "2026-12-15", "2026-11-01T00:00:00.000Z");
    batch("soon", 3, 3, "2026-12-20", "2026-11-02T00:00:00.000Z");
    batch("later", 5, 5, "2027-06-01", "2026-11-03T00:00:00.000Z");
    batch("undated-old", 2, 2, null, "2026-11-04T00:00:00.000Z");
    batch("undated-new", 1, 1, null, "2026-11-05T00:00:00.000Z");
    ledger("offline-sale", MAIN, -2, null, null, "2026-12-10T10:00:00.000Z");
    const read = (onlyRemaining: boolean) => StockDetailRepo.getStockBatches({ shopId: SHOP, itemId: ITEM, optionId: null, locationId: MAIN, sources: [], onlyRemaining, page: 1 }, NOW);

    const left = await read(true);
    expect(left.data.map((b) => [b.id, b.qtyRemaining, b.serverQtyRemaining])).toEqual([["soon", 1, 3], ["later", 5, 5], ["undated-new", 1, 1], ["undated-old", 2, 2]]);
    expect(left.figures).toEqual({ totalRemaining: 9, expiringSoon: 1 });
    expect(left.data[0]).toMatchObject({ createdByName: expect.any(String), locationName: null, cost: 100 });
    expect((await read(false)).data.map((b) => b.id)[0]).toBe("emptied");
    const bySource = (source: string) => StockDetailRepo.getStockBatches({ shopId: SHOP, itemId: ITEM, optionId: null, locationId: MAIN, sources: [source], onlyRemaining: true, page: 1 }, NOW);
    expect((await bySource("purchase")).data).toHaveLength(4);
    expect(await bySource("stock_take")).toMatchObject({ data: [], figures: { totalRemaining: 0 } });
    expect((await StockDetailRepo.getStockBatches({ shopId: SHOP, itemId: "none", optionId: null, locationId: null, sources: [], onlyRemaining: true, page: 1 }, NOW)).data).toEqual([]);
  });

  it("one batch, as another screen opens its correction: unsent sales applied, gone when deleted or of another product", async () => {
    batch("soon", 3, 3, "2026-12-20", "2026-11-02T00:00:00.000Z");
    ledger("offline-sale", MAIN, -2, null, null, "2026-12-10T10:00:00.000Z");
    const key = { shopId: SHOP, itemId: ITEM, optionId: null, locationId: MAIN };
    expect(await getStockBatch(key, "soon")).toMatchObject({ id: "soon", qtyRemaining: 1, serverQtyRemaining: 3, cost: 100, expiryDate: "2026-12-20", locationName: "Main shop" });
    expect(await getStockBatch({ ...key, itemId: "other" }, "soon")).toBeNull();
    d.db.prepare("UPDATE stock_batches SET deleted_at = ? WHERE id = 'soon'").run(NOW);
    expect(await getStockBatch(key, "soon")).toBeNull();
  });
});

describe("removal categories", () => {
  it("a new one is written with an outbox row; the count's reasons merge names, the built-in winning", async () => {
    const owner = { shopId: SHOP, userId: OWNER };
    d.db.exec("DELETE FROM sync_outbox");
    const made = await RemovedItemCategoriesDbRepo.create(owner, { name: "  damaged ", color: "#3b82f6", affectsPnl: false }, "mine");
    expect(made).toEqual({ id: "mine", name: "damaged", color: "#3b82f6", affectsPnl: false, isSystem: false });
    await RemovedItemCategoriesDbRepo.edit(owner, "mine", { name: "Mouldy", color: "#22c55e", affectsPnl: true });
    expect(d.db.prepare("SELECT table_name, row_id FROM sync_outbox ORDER BY id").all()).toEqual([
      { table_name: "removed_item_categories", row_id: "mine" }, { table_name: "removed_item_categories", row_id: "mine" },
    ]);
    await RemovedItemCategoriesDbRepo.create(owner, { name: "LOST OR STOLEN", color: "#ef4444", affectsPnl: true }, "dup");
    const list = await RemovedItemCategoriesDbRepo.list(SHOP);
    expect(list.map((c) => [c.name, c.isSystem])).toEqual([
      ["Damaged", true], ["Expired", true], ["Lost or stolen", true], ["Miscount", true], ["LOST OR STOLEN", false], ["Mouldy", false],
    ]);
    expect(mergeRemovalReasons(list).map((c) => c.name)).toEqual(["Damaged", "Expired", "Lost or stolen", "Miscount", "Mouldy"]);
    await expect(RemovedItemCategoriesDbRepo.create(owner, { name: "  ", color: "#ef4444", affectsPnl: true })).rejects.toThrow("Name is required");
    await expect(RemovedItemCategoriesDbRepo.create(owner, { name: "x".repeat(51), color: "#ef4444", affectsPnl: true })).rejects.toThrow("Max 50 characters");
  });
});
