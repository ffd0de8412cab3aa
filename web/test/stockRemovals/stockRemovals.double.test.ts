import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { ExpiryItemsRemotePull } from "../../src/stockRemovals/expiryRepo";
import { addDays, EXPIRY_ITEMS_DEFAULT_FILTERS, localDay } from "../../src/stockRemovals/expiryRules";
import { RemovedItemListRemoteRepo } from "../../src/stockRemovals/removedItemsRepo";
import { REMOVED_ITEMS_DEFAULT_FILTERS } from "../../src/stockRemovals/removedItemsRules";
import { midnightDaysAgo } from "../../src/salesLog/salesLogRules";

const ago = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();

// The browser's reads answer from the double's shop rows as the till's own reads do from its copy.
describe("stock removals in a browser", () => {
  let dev: DevServer;
  let shop: string;
  let location: string;
  let owner: string;
  beforeAll(async () => {
    dev = await startBackend();
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    shop = await seedId("shop:main");
    location = await seedId("location:main");
    owner = s.user.id;
    const today = localDay();
    const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: shop, ...r } });
    const batch = (id: string, item: string, days: number, qty: number) =>
      row("stock_batches", {
        id, item_id: item, location_id: location, batch_source: "purchase", qty_initial: 10, qty_remaining: qty, cost: 7,
        expiry_date: addDays(today, days), source_ledger_id: `led-${id}`, created_by: owner,
      });
    const removal = (id: string, qty: number, cost: number, category: string, days: number) =>
      row("removed_items", { id, item_id: "rm-milk", quantity: qty, unit_cost: cost, category_id: category, removed_by: owner, location_id: location, created_at: ago(days) });
    await control(dev, "POST", "/changes", {
      shop_id: shop,
      changes: [
        row("inventory", { id: "rm-milk", name: "Fresh Milk", is_active: 1, created_by: owner }),
        row("inventory", { id: "rm-jam", name: "Jam 7700", is_active: 1, created_by: owner }),
        row("item_barcodes", { id: "rm-bc", item_id: "rm-milk", barcode: "7700", is_primary: 1 }),
        row("item_pricing", { id: "rm-price", item_id: "rm-milk", cost_price: 300, selling_price: 450, is_base: 1, multiplier: 1 }),
        row("removed_item_categories", { id: "rm-exp", name: "Expired", affects_pnl: 1, color: "#ef4444" }),
        row("removed_item_categories", { id: "rm-cnt", name: "Count", affects_pnl: 0, color: "#6b7280" }),
        batch("rm-b1", "rm-milk", -2, 3),
        batch("rm-b2", "rm-milk", 3, 0),
        batch("rm-b3", "rm-jam", 1, 2),
        batch("rm-b4", "rm-milk", 31, 5),
        removal("rm-1", 2, 100, "rm-exp", 2),
        removal("rm-2", 4, 10, "rm-cnt", 3),
        removal("rm-3", 1, 60, "rm-exp", 40),
        removal("rm-old", 9, 100, "rm-exp", 100),
      ],
    });
  });
  afterAll(async () => {
    await dev?.close();
  });

  it("lists the window's removals with its figures and the window before, never a removal 100 days old", async () => {
    const all = await RemovedItemListRemoteRepo.list(shop, { ...REMOVED_ITEMS_DEFAULT_FILTERS, dateFrom: ago(200) });
    expect(all.data.map((r) => r.id)).toEqual(["rm-1", "rm-2", "rm-3"]);
    expect(all.data[0]).toMatchObject({ itemName: "Fresh Milk", categoryName: "Expired", lossValue: 200, affectsPnl: true });
    const recent = await RemovedItemListRemoteRepo.list(shop, { ...REMOVED_ITEMS_DEFAULT_FILTERS, dateFrom: midnightDaysAgo(30, Date.now()).toISOString() });
    expect(recent.kpis).toEqual({
      current: { totalRemovals: 2, distinctProducts: 1, distinctCategories: 2, totalLosses: 200 },
      previous: { totalRemovals: 1, totalLosses: 60 },
    });
    const byLoss = await RemovedItemListRemoteRepo.list(shop, { ...REMOVED_ITEMS_DEFAULT_FILTERS, sort: "quantity", sortDir: "asc" });
    expect(byLoss.data.map((r) => r.id)).toEqual(["rm-3", "rm-1", "rm-2"]);
  });

  it("breaks the removals down by category and finds products for a removal", async () => {
    const rows = await RemovedItemListRemoteRepo.breakdown(shop, { ...REMOVED_ITEMS_DEFAULT_FILTERS });
    expect(rows.map((r) => [r.categoryId, r.count, r.quantity, r.lossValue, r.affectsPnl])).toEqual([
      ["rm-exp", 2, 3, 260, true],
      ["rm-cnt", 1, 4, 40, false],
    ]);
    const found = await RemovedItemListRemoteRepo.search(shop, "7700");
    expect(found.map((p) => p.id)).toEqual(["rm-milk", "rm-jam"]);
    expect(found[0]).toEqual({ id: "rm-milk", name: "Fresh Milk", barcode: "7700", costPrice: 300, sellingPrice: 450, qtyLeft: 8 });
    expect((await RemovedItemListRemoteRepo.search(shop, null, "7700")).map((p) => p.id)).toEqual(["rm-milk"]);
  });

  it("lists expiring batches by barcode first, then the chosen order, with their urgency", async () => {
    const list = async (f: Partial<typeof EXPIRY_ITEMS_DEFAULT_FILTERS>) =>
      (await ExpiryItemsRemotePull.list(shop, { ...EXPIRY_ITEMS_DEFAULT_FILTERS, ...f })).data.map((r) => [r.batchId, r.urgency, r.daysToExpiry]);
    expect(await list({})).toEqual([["rm-b1", "expired", -2], ["rm-b3", "critical", 1]]);
    expect(await list({ inStockOnly: false, sortDir: "desc" })).toEqual([["rm-b2", "critical", 3], ["rm-b3", "critical", 1], ["rm-b1", "expired", -2]]);
    // The barcode hit leads even against the order asked for; the name that holds the digits follows.
    expect(await list({ search: "7700", sortDir: "desc" })).toEqual([["rm-b1", "expired", -2], ["rm-b3", "critical", 1]]);
    expect(await list({ search: "7700", expiredOnly: true })).toEqual([["rm-b1", "expired", -2]]);
    expect(await list({ search: "jam" })).toEqual([["rm-b3", "critical", 1]]);
  });
});
