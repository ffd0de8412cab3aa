// A purchase's edit, deletion and payment on the till's own database, the real schema and its
// balance triggers: stock and money move back as the return says, and nothing is written on refusal.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { SQLite } from "../../src/db/registry";
import { PurchasesMutations, type WriteSeams } from "../../src/purchaseLog/purchaseWrites";
import { adjustLog, defaultLogParams, defaultReturnsParams, filterReturns, PurchaseReturnsData, PurchasesLogData } from "../../src/purchaseLog/purchaseLogData";
import { PurchaseLogEvents, type PurchaseLogEvent } from "../../src/purchaseLog/purchaseLogEvents";

let d: NativeDouble;
let n = 0;
const seams: WriteSeams = { newId: () => `id-${++n}`, now: () => new Date("2026-12-14T10:00:00.000Z"), userId: () => "u1" };
const ins = (table: string, row: Record<string, unknown>) =>
  d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
const one = (sql: string, ...args: unknown[]) => d.db.prepare(sql).get(...args) as Record<string, any>;
const stockLeft = () => one("SELECT quantity FROM stock_balance_lc WHERE item_id = 'rice' AND location_id = 'l1'")?.quantity ?? 0;
const cash = () => one("SELECT COALESCE(SUM(balance), 0) AS b FROM transaction_balance_lc WHERE payment_method_id = 'cash'").b;

/** 10 bags of rice at 100, none free, bought on credit with 300 paid from cash: 700 owed. */
async function seedPurchase(): Promise<void> {
  const store = SQLite.getLocalStore();
  const w = (tableName: string, payload: Record<string, unknown>) => ({ shopId: "s1", tableName, operation: "upsert" as const, rowId: String(payload.id), payload, isNew: true });
  await store.transaction(async (tx) => {
    await tx.write(w("purchases", { id: "p1", shop_id: "s1", location_id: "l1", supplier_id: "sup", purchased_by: "u1", updated_by: "u1", invoice_no: "INV-1", total_cost: 1000, amount_paid: 300 }));
    await tx.write(w("purchased_items", { id: "pi1", purchase_id: "p1", inventory_id: "rice", quantity: 10, free_qty: 0, cost_price: 100, shop_id: "s1", created_by: "u1", updated_by: "u1" }));
    await tx.write(w("stock_ledger", { id: "led1", shop_id: "s1", item_id: "rice", location_id: "l1", delta: 10, reason: "purchase", ref_type: "purchases", ref_id: "p1", created_by: "u1" }));
    await tx.write(w("stock_batches", { id: "b1", shop_id: "s1", item_id: "rice", location_id: "l1", batch_source: "purchase", qty_initial: 10, qty_remaining: 10, cost: 100, source_ledger_id: "led1", created_by: "u1", reason: "Purchase operation" }));
    await tx.write(w("transactions", { id: "t1", shop_id: "s1", type: "purchase", purchase_id: "p1", amount: 300, payment_method_id: "cash", payment_method_type_id: "t-cash", created_by: "u1" }));
  });
}

beforeEach(async () => {
  d = await bootedDouble();
  ins("roles", { id: "r1", shop_id: "s1", name: "Owner", slug: "owner" });
  ins("role_permissions", { id: "rp1", role_id: "r1", resource: "purchases", actions_mask: 15, shop_id: "s1" });
  ins("user_shop_roles", { id: "usr1", user_id: "u1", shop_id: "s1", role_id: "r1" });
  ins("payment_method_types", { id: "t-cash", code: "cash", label: "Cash" });
  ins("shop_payment_methods", { id: "cash", shop_id: "s1", type_id: "t-cash", name: "Till cash" });
  ins("suppliers", { id: "sup", shop_id: "s1", name: "Kola Supplies" });
  ins("inventory", { id: "rice", name: "Rice", shop_id: "s1", created_by: "u1" });
  // 1000 taken in sales, so the till holds 700 after the purchase's 300.
  ins("transactions", { id: "t0", shop_id: "s1", type: "sale", amount: 1000, payment_method_id: "cash", payment_method_type_id: "t-cash", created_by: "u1" });
  await seedPurchase();
});
afterEach(() => d.close());

const edit = (newQty: number, account: boolean) =>
  PurchasesMutations.editPurchase({
    p_shop_id: "s1", p_purchase_id: "p1", p_reason: "Damaged bags", p_payment_method_id: account ? "cash" : null, p_payment_method_type_id: account ? "t-cash" : null,
    p_items: [{ purchased_item_id: "pi1", new_qty: newQty, new_free_qty: 0, should_delete: false }],
  }, seams);

describe("a purchase bought on credit, partly paid", () => {
  it("reduced: the return moves 4 units and only the 300 paid back; the rest lowers what is owed", async () => {
    expect([stockLeft(), cash()]).toEqual([10, 700]);
    await edit(6, true);
    expect([stockLeft(), cash()]).toEqual([6, 1000]);
    expect(one("SELECT total_cost, amount_paid, amount_due FROM purchases WHERE id = 'p1'")).toEqual({ total_cost: 600, amount_paid: 0, amount_due: 600 });
    expect(one("SELECT purchase_id, reason, items_total FROM purchase_returns")).toEqual({ purchase_id: "p1", reason: "Damaged bags", items_total: 400 });
    expect(one("SELECT qty, unit_cost, purchase_item_id FROM purchase_return_items")).toEqual({ qty: 4, unit_cost: 100, purchase_item_id: "pi1" });
    expect(one("SELECT type, amount FROM transactions WHERE type = 'purchase_return'")).toEqual({ type: "purchase_return", amount: 300 });
    const queued = (d.db.prepare("SELECT DISTINCT table_name FROM sync_outbox ORDER BY table_name").all() as Array<{ table_name: string }>).map((r) => r.table_name);
    expect(queued).toEqual(expect.arrayContaining(["purchase_return_items", "purchase_returns", "purchased_items", "purchases", "stock_ledger", "transactions"]));
  });

  it("deleted: every unit goes back, the refund is what was paid, and the lines and purchase are gone", async () => {
    await PurchasesMutations.deletePurchase({ p_shop_id: "s1", p_purchase_id: "p1", p_reason: "Wrong supplier", p_payment_method_id: "cash", p_payment_method_type_id: "t-cash" }, seams);
    expect([stockLeft(), cash()]).toEqual([0, 1000]);
    expect(one("SELECT COUNT(*) AS n FROM purchased_items WHERE deleted_at IS NULL").n).toBe(0);
    expect(one("SELECT deleted_at IS NOT NULL AS gone FROM purchases WHERE id = 'p1'").gone).toBe(1);
    expect(one("SELECT items_total FROM purchase_returns").items_total).toBe(1000);
  });

  it("increased: the new units are a batch from the edit and the extra is paid from the account", async () => {
    await edit(12, true);
    expect([stockLeft(), cash()]).toEqual([12, 500]);
    expect(one("SELECT qty_initial, cost, reason, expiry_date FROM stock_batches WHERE id <> 'b1'")).toEqual({ qty_initial: 2, cost: 100, reason: "purchase_edit", expiry_date: null });
    expect(one("SELECT COUNT(*) AS n FROM purchase_returns").n).toBe(0);
  });

  it("refuses a reduction below what was sold and writes nothing", async () => {
    ins("stock_ledger", { id: "sold", shop_id: "s1", item_id: "rice", location_id: "l1", delta: -7, reason: "sale", created_by: "u1" });
    await expect(edit(2, true)).rejects.toMatchObject({ message: "Insufficient stock to reduce item pi1 (need 8, have 3)", code: "VALIDATION_ERROR" });
    expect(one("SELECT total_cost FROM purchases").total_cost).toBe(1000);
  });
});

describe("a change that arrives while an edit is being saved", () => {
  it("is not written over: the edit is worked out again from the fresh purchase", async () => {
    const store = SQLite.getLocalStore();
    const original = store.transaction.bind(store);
    let sneaked = false;
    store.transaction = (async (fn: Parameters<typeof original>[0]) => {
      // Another till's payment of 200 is pulled in between the edit's read and its write.
      if (!sneaked) {
        sneaked = true;
        d.db.prepare("UPDATE purchases SET amount_paid = 500 WHERE id = 'p1'").run();
      }
      return original(fn);
    }) as typeof store.transaction;
    try {
      await edit(6, true);
    } finally {
      store.transaction = original;
    }
    // 400 returned, all of it within the 500 now paid: 400 back, 100 still counted as paid.
    expect(one("SELECT total_cost, amount_paid FROM purchases")).toEqual({ total_cost: 600, amount_paid: 100 });
    expect(one("SELECT amount FROM transactions WHERE type = 'purchase_return'").amount).toBe(400);
  });
});

describe("paying a purchase", () => {
  const pay = (amount: number) =>
    PurchasesMutations.addPurchasePayment({ p_shop_id: "s1", p_purchase_id: "p1", amount, payment_method_id: "cash", payment_method_type_id: "t-cash" }, seams);

  it("takes a stray fraction over what is owed as the amount owed, all the account holds", async () => {
    await pay(700.004);
    expect(one("SELECT amount_paid, amount_due FROM purchases").amount_due).toBe(0);
    expect(cash()).toBe(0);
  });

  it("refuses more than the account holds, and a second change of the purchase while one is running", async () => {
    ins("transactions", { id: "t-out", shop_id: "s1", type: "expense", amount: 100.01, payment_method_id: "cash", payment_method_type_id: "t-cash", created_by: "u1" });
    await expect(pay(600)).rejects.toMatchObject({ code: "INSUFFICIENT_BALANCE", message: "Not enough money in Till cash. It has ₦599.99; this needs ₦600." });
    const running = edit(9, false);
    await expect(pay(10)).rejects.toMatchObject({ code: "IN_PROGRESS" });
    await running;
    expect(stockLeft()).toBe(9);
  });
});

describe("the purchase and returns logs", () => {
  it("show a reduced purchase as bought, returned, net and owed, filter on returns and amount, and adjust at once after an edit", async () => {
    const heard: PurchaseLogEvent[] = [];
    const off = PurchaseLogEvents.on((e) => heard.push(e));
    const before = await PurchasesLogData.getLog("s1", defaultLogParams("u1"));
    await edit(6, true);
    off();
    const after = await PurchasesLogData.getLog("s1", defaultLogParams("u1"));
    expect(after.data).toEqual([expect.objectContaining({
      invoiceNo: "INV-1", totalCost: 1000, amountPaid: 0, amountDue: 600, returned: 400, netCost: 600, lineCount: 1, returnCount: 1,
      paymentLabel: "Till cash", supplierName: "Kola Supplies",
    })]);
    // The edit already took the return off total_cost: it counts once, not twice.
    expect(after.kpis!.current).toEqual({ spent: 1000, returned: 400, netCost: 600, amountDue: 600, purchases: 1, avgOrderValue: 1000 });
    // What the screen shows before it reads again is what the read then says.
    expect(adjustLog(before, "p1", heard[0]!.totals!)).toEqual(after);
    for (const [hasReturns, count] of [[true, 1], [false, 0]] as const) {
      expect((await PurchasesLogData.getLog("s1", { ...defaultLogParams("u1"), p_has_returns: hasReturns })).data).toHaveLength(count);
    }
    // The amount range is on the purchase as bought.
    for (const [min, max, count] of [[900, null, 1], [null, 700, 0]] as const) {
      expect((await PurchasesLogData.getLog("s1", { ...defaultLogParams("u1"), p_amount_min: min, p_amount_max: max })).data).toHaveLength(count);
    }

    const returns = await PurchaseReturnsData.getLog("s1", defaultReturnsParams("u1"));
    expect(returns.data).toEqual([expect.objectContaining({ itemsTotal: 400, itemCount: 1, supplierName: "Kola Supplies", reason: "Damaged bags" })]);
    expect(returns.kpis!.current).toEqual({ returned: 400, returns: 1, avgReturnValue: 400, purchasesAffected: 1 });
    expect(filterReturns(returns.data, "kola").length + filterReturns(returns.data, "DAMAGED").length + filterReturns(returns.data, "cement").length).toBe(2);

    const detail = await PurchasesLogData.getDetail("s1", "p1");
    expect(detail).toMatchObject({
      purchase: { total_cost: 1000, net_cost: 600, amount_due: 600 }, supplier: { name: "Kola Supplies" },
      returns: [{ items_total: 400, items: [{ qty: 4, unit_cost: 100, item_name: "Rice" }] }],
      payments: [{ amount: 300, transaction_type: "purchase", account_name: "Till cash" }, { amount: 300, transaction_type: "purchase_return" }],
    });
  });
});
