// A purchase recorded on the till's own database with no connection, then pushed to the backend
// double as the sync engine pushes outbox rows: the stock and what the supplier is owed show locally
// at once, and the server holds each row once.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, outboxPushBody, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { PurchasesMutations } from "../../src/purchases/purchaseRecord";
import { SuppliersRepo } from "../../src/suppliers/SuppliersRepo";
import type { PurchaseParams } from "../../src/purchases/purchaseRules";
import { PurchasePrices } from "../../src/purchases/purchasePrices";
import { recalcFromBase } from "../../src/purchases/purchaseRules";
import { PricingApi, readTier } from "../../src/pricing/pricingApi";
import { PricingLocalCache } from "../../src/pricing/pricingLocalCache";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { memoryStorage } from "../support/storage";

const DOWNLOADED = [
  "roles", "role_permissions", "user_shop_roles", "shop_locations", "inventory", "item_pricing", "stock_ledger", "stock_batches",
  "suppliers", "payment_method_types", "shop_payment_methods", "transactions",
];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), owner: await seedId("user:owner"), cashier: await seedId("user:cashier"), location: await seedId("location:main"),
    item1: await seedId("item:1"), item2: await seedId("item:2"), wholesale: await seedId("supplier:wholesale"), general: await seedId("supplier:general"),
    cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "owner@shop.test");
  // The cash account holds 1000 before anything is bought.
  await api("sync/push", {
    mutations: [{
      table: "transactions", operation: "upsert",
      row: { id: "funding-1", shop_id: ids.shop, amount: 1000, type: "funding", payment_method_id: ids.cash, payment_method_type_id: ids.cashType, note: "float", created_by: ids.owner },
    }],
  });
  d = await bootedDouble();
  await downloadTables(api, DOWNLOADED);
  OutboxTurn.set({ id: "turn-o", sellerId: ids.owner!, startedAt: "2026-12-14T08:00:00.000Z" });
});
afterEach(() => {
  OutboxTurn.set(null);
  d.close();
});

const api = shopApi(() => dev, () => ids.shop!, () => token);
const one = (sql: string, ...values: unknown[]) => d.db.prepare(sql).get(...values) as Record<string, any>;
const stockOf = (item: string) => Number(one("SELECT COALESCE(SUM(quantity), 0) AS q FROM stock_balance_lc WHERE item_id = ? AND location_id = ?", item, ids.location).q);
const owedTo = (supplier: string) => Number(one("SELECT COALESCE(SUM(amount_due), 0) AS owed FROM purchases WHERE supplier_id = ? AND deleted_at IS NULL", supplier).owed);
const counts = () => one("SELECT (SELECT COUNT(*) FROM purchases) AS p, (SELECT COUNT(*) FROM stock_batches) AS b, (SELECT COUNT(*) FROM transactions) AS t, (SELECT COUNT(*) FROM sync_outbox) AS o");

function params(over: Partial<PurchaseParams> = {}): PurchaseParams {
  return {
    p_shop_id: ids.shop!, p_supplier_id: ids.wholesale!, p_location_id: ids.location!, p_user_id: ids.owner!, p_due_on: null, p_total_cost: 1000,
    p_items: [
      { productId: ids.item1!, optionId: null, quantity: 10, freeQty: 2, cost: 100, expiryDate: "2027-06-30" },
      { productId: ids.item2!, optionId: null, quantity: 5, freeQty: 0, cost: 40, expiryDate: null },
    ],
    p_payments: [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount: 300 }],
    ...over,
  };
}

describe("recording a purchase on the till", () => {
  it("two batches show in stock and in what the supplier is owed at once, and reach the server once", async () => {
    const before = [stockOf(ids.item1!), stockOf(ids.item2!)];
    const made = await PurchasesMutations.createPurchase(params());
    expect(made.invoice_no).toMatch(/^BV-PUR26/);

    expect([stockOf(ids.item1!) - before[0]!, stockOf(ids.item2!) - before[1]!]).toEqual([10, 5]);
    expect(owedTo(ids.wholesale!)).toBe(700);
    const batches = d.db.prepare("SELECT item_id, qty_remaining, cost, expiry_date FROM stock_batches WHERE batch_source = 'purchase' ORDER BY cost DESC").all();
    expect(batches).toEqual([
      { item_id: ids.item1, qty_remaining: 10, cost: 80, expiry_date: "2027-06-30T00:00:00.000Z" },
      { item_id: ids.item2, qty_remaining: 5, cost: 40, expiry_date: null },
    ]);
    expect(Number(one("SELECT SUM(balance) AS b FROM transaction_balance_lc WHERE payment_method_id = ?", ids.cash).b)).toBe(700);
    expect(one("SELECT due_on, remind_on FROM reminders WHERE purchase_id = ?", made.purchase_id)).toBeTruthy();

    const body = outboxPushBody(d);
    const tables = body.mutations.map((m: any) => m.table);
    expect(tables).toEqual(["purchases", "purchased_items", "purchased_items", "stock_ledger", "stock_ledger", "stock_batches", "stock_batches", "transactions", "reminders"]);
    expect(new Set(body.mutations.map((m: any) => m.row.id)).size).toBe(body.mutations.length);
    const answer = await api("sync/push", body);
    expect(answer.results.every((r: any) => r.ok), JSON.stringify(answer)).toBe(true);

    const server = async (table: string) => (await api(`sync/table?name=${table}&limit=1000`)).rows;
    expect((await server("purchases")).filter((r: any) => r.id === made.purchase_id)).toEqual([expect.objectContaining({ total_cost: 1000, amount_paid: 300, amount_due: 700, supplier_id: ids.wholesale })]);
    const moves = (await server("stock_ledger")).filter((r: any) => r.ref_id === made.purchase_id);
    expect(moves.map((r: any) => [r.delta, r.balance_after]).sort()).toEqual([[10, before[0]! + 10], [5, before[1]! + 5]].sort());
    expect((await server("stock_batches")).filter((r: any) => r.batch_source === "purchase")).toHaveLength(2);
  });

  it.each([
    ["half a cent over the account passes", 1000.005, null],
    ["a cent over the account fails", 1000.01, "Not enough money in Cash drawer. It has ₦1,000; this needs ₦1,000.01."],
  ])("%s", async (_, amount, refusal) => {
    const p = params({ p_payments: [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount }] });
    const before = counts();
    const run = PurchasesMutations.createPurchase(p);
    if (refusal === null) return expect(await run).toMatchObject({ invoice_no: expect.any(String) });
    await expect(run).rejects.toMatchObject({ code: "INSUFFICIENT_BALANCE", message: refusal });
    expect(counts()).toEqual(before);
  });

  it("refuses without the right, an unknown supplier or bad lines, writing nothing", async () => {
    const before = counts();
    const cases: Array<[Partial<PurchaseParams>, string]> = [
      [{ p_user_id: ids.cashier! }, "NO_PERMISSIONS"],
      [{ p_supplier_id: "no-such-supplier" }, "NO_SUPPLIER_ID"],
      [{ p_location_id: "" }, "NO_LOCATION_ID"],
      [{ p_items: [{ productId: ids.item1!, optionId: null, quantity: 2, freeQty: 3, cost: 10, expiryDate: null }] }, "VALIDATION_ERROR"],
      [{ p_items: [{ productId: ids.item1!, optionId: null, quantity: 2, freeQty: 0, cost: -1, expiryDate: null }] }, "INVALID_COST"],
    ];
    for (const [over, code] of cases) await expect(PurchasesMutations.createPurchase(params(over)), code).rejects.toMatchObject({ code });
    expect(counts()).toEqual(before);
  });

  it("without a supplier the purchase goes to the shop's general supplier", async () => {
    const made = await PurchasesMutations.createPurchase(params({ p_supplier_id: null, p_payments: [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount: 1000 }] }));
    expect(one("SELECT supplier_id, amount_due FROM purchases WHERE id = ?", made.purchase_id)).toEqual({ supplier_id: ids.general, amount_due: 0 });
    expect(one("SELECT COUNT(*) AS n FROM reminders").n).toBe(0);
    expect(one("SELECT note FROM transactions WHERE purchase_id = ?", made.purchase_id).note).toBe("Purchase of items from General supplier");
  });
});

describe("prices changed while buying", () => {
  it("a new single-item cost goes to the server's base price and into the local price cache, the price kept", async () => {
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    const key = { shopId: ids.shop!, itemId: ids.item1!, optionId: null };
    const before = one("SELECT id, cost_price, selling_price FROM item_pricing WHERE item_id = ? AND is_base = 1", ids.item1);
    await PurchasePrices.saveBase(key, { cost: 91.5 });
    const server = (await api("sync/table?name=item_pricing&limit=1000")).rows.find((r: any) => r.id === before.id);
    expect([server.cost_price, server.selling_price]).toEqual([91.5, before.selling_price]);
    expect(one("SELECT cost_price, selling_price FROM item_pricing WHERE id = ?", before.id)).toEqual({ cost_price: 91.5, selling_price: before.selling_price });
  });

  it("pack prices recalculated from the base are saved one by one, a pack left unreadable is skipped", async () => {
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    const key = { shopId: ids.shop!, itemId: ids.item1!, optionId: null };
    for (const [measure, multiplier] of [["pack", 6], ["kg", 12]] as const) {
      const body = { option_id: null, measurement_id: await seedId(`measure:${measure}`), multiplier, cost_price: 1, selling_price: 2 };
      const made = readTier(await PricingApi.create(ids.shop!, ids.item1!, body));
      await PricingLocalCache.put(ids.shop!, made!);
    }
    const { base, packs } = await PurchasePrices.packs(key);
    expect(packs.map((t) => t.multiplier)).toEqual([6, 12]);
    const typed = recalcFromBase(packs.map((t) => ({ id: t.id, name: "", multiplier: t.multiplier, cost: 0, price: 0 })), { cost: base!.costPrice, price: base!.sellingPrice })
      .map((t, i) => ({ id: t.id, multiplier: t.multiplier, cost: String(t.cost), price: i === 1 ? "abc" : String(t.price) }));
    expect(await PurchasePrices.savePacks(key, typed)).toBe(1);
    const local = d.db.prepare("SELECT multiplier, cost_price, selling_price FROM item_pricing WHERE item_id = ? AND is_base = 0 ORDER BY multiplier").all(ids.item1);
    expect(local).toEqual([
      { multiplier: 6, cost_price: 6 * base!.costPrice, selling_price: 6 * base!.sellingPrice },
      { multiplier: 12, cost_price: 1, selling_price: 2 },
    ]);
  });
});

describe("recording a purchase in a browser", () => {
  it("sends one request whose rows the server holds, and names the server's refusal", async () => {
    memoryStorage();
    setBridgeForTests(null);
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    const made = await PurchasesMutations.createPurchase(params({ p_payments: [] }));
    const held = (await api("sync/table?name=purchases&limit=1000")).rows.find((r: any) => r.id === made.purchase_id);
    expect(held).toMatchObject({ total_cost: 1000, amount_paid: 0, amount_due: 1000, supplier_id: ids.wholesale, invoice_no: made.invoice_no });
    expect((await api("sync/table?name=reminders&limit=1000")).rows.filter((r: any) => r.purchase_id === made.purchase_id)).toHaveLength(1);
    await expect(PurchasesMutations.createPurchase(params({ p_supplier_id: "no-such-supplier" }))).rejects.toMatchObject({
      message: "Failed to add purchase: Unknown supplier",
    });
  });

  it("goes to the supplier picked from the server's list, not the general one", async () => {
    memoryStorage();
    setBridgeForTests(null);
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    const found = await SuppliersRepo.list({ shopId: ids.shop!, search: "adebayo" });
    expect(found.data.map((s) => [s.id, s.isDefault])).toEqual([[ids.wholesale, false]]);
    const made = await PurchasesMutations.createPurchase(params({ p_supplier_id: found.data[0]!.id, p_payments: [] }));
    const held = (await api("sync/table?name=purchases&limit=1000")).rows.find((r: any) => r.id === made.purchase_id);
    expect(held.supplier_id).toBe(ids.wholesale);
  });
});
