import { describe, expect, it } from "vitest";
import {
  planDelete, planEdit, planPayment, PurchaseEditCalc, PurchaseEditParams, PurchaseEditReason, StockLeftOf,
  type EditItem, type PurchasedLine, type PurchaseRow,
} from "../../src/purchaseLog/purchaseEditRules";

const line = (over: Partial<PurchasedLine> = {}): PurchasedLine => ({
  id: "pi1", inventory_id: "rice", option_id: null, quantity: 10, free_qty: 2, cost_price: 100, name: "Rice", variant: null, ...over,
});
const purchase = (over: Partial<PurchaseRow> = {}): PurchaseRow => ({
  id: "p1", shop_id: "s1", location_id: "l1", supplier_id: "sup", total_cost: 800, amount_paid: 800, ...over,
});
const stock = (n: number, item = "rice") => new Map([[StockLeftOf.key(item, null), n]]);
const item = (over: Partial<EditItem> = {}): EditItem => ({ purchased_item_id: "pi1", new_qty: 10, new_free_qty: 2, should_delete: false, ...over });
const NOW = new Date(2026, 11, 14, 12);

describe("editing a purchase", () => {
  it("10 (2 free) to 12 (2 free) adds a batch of 2 at the unit cost and raises the total by 2 × cost", () => {
    const plan = planEdit({ purchase: purchase(), lines: [line()], items: [item({ new_qty: 12 })], stock: stock(10), returnId: "r", withAccount: true, hasLiveReminder: false });
    expect(plan).toMatchObject({
      totalCost: 1000, amountPaid: 1000, returnItems: [], money: { type: "purchase", amount: 200 },
      ledger: [{ delta: 2, reason: "purchase", ref_type: "purchases", ref_id: "p1" }],
      batches: [{ qty: 2, cost: 100, ledgerIndex: 0 }],
      changedLines: [{ id: "pi1", quantity: 12, free_qty: 2 }],
    });
  });

  it("10 (2 free) to 10 (4 free) changes only the line and lowers the total by 2 × cost", () => {
    const plan = planEdit({ purchase: purchase(), lines: [line()], items: [item({ new_free_qty: 4 })], stock: stock(10), returnId: "r", withAccount: false, hasLiveReminder: false });
    expect(plan).toMatchObject({ totalCost: 600, amountPaid: 800, ledger: [], batches: [], returnItems: [], money: null, changedLines: [{ quantity: 10, free_qty: 4 }] });
  });

  it("a reduction of paid units is a return; of free units only a reversal on the purchase", () => {
    const paid = planEdit({ purchase: purchase(), lines: [line()], items: [item({ new_qty: 7 })], stock: stock(10), returnId: "r", withAccount: false, hasLiveReminder: false });
    expect(paid).toMatchObject({ totalCost: 500, returnTotal: 300, returnItems: [{ qty: 3, unit_cost: 100 }], ledger: [{ delta: -3, reason: "reversal", ref_type: "purchase_returns", ref_id: "r" }] });
    const free = planEdit({ purchase: purchase(), lines: [line()], items: [item({ new_qty: 8, new_free_qty: 0 })], stock: stock(10), returnId: "r", withAccount: false, hasLiveReminder: false });
    expect(free).toMatchObject({ totalCost: 800, returnItems: [], ledger: [{ delta: -2, reason: "reversal", ref_type: "purchases", ref_id: "p1" }] });
  });

  // Bought on credit: 10 at 100 (no free units), 300 paid, 700 owed.
  const credit = { purchase: purchase({ total_cost: 1000, amount_paid: 300 }), lines: [line({ free_qty: 0 })] };
  it.each<[string, EditItem, boolean, { totalCost: number; amountPaid: number; money: unknown }]>([
    ["reduced by 400 gives back only the 300 paid; the rest lowers what is owed", item({ new_qty: 6, new_free_qty: 0 }), true, { totalCost: 600, amountPaid: 0, money: { type: "purchase_return", amount: 300 } }],
    ["reduced by 200 gives back 200", item({ new_qty: 8, new_free_qty: 0 }), true, { totalCost: 800, amountPaid: 100, money: { type: "purchase_return", amount: 200 } }],
    ["reduced without an account gives nothing back", item({ new_qty: 6, new_free_qty: 0 }), false, { totalCost: 600, amountPaid: 300, money: null }],
  ])("on credit, %s", (_name, it_, withAccount, expected) => {
    expect(planEdit({ ...credit, items: [it_], stock: stock(10), returnId: "r", withAccount, hasLiveReminder: true })).toMatchObject(expected);
  });

  it("adds a reminder only when a purchase that owed nothing now owes and has none", () => {
    const base = { purchase: purchase(), lines: [line()], items: [item({ new_qty: 12 })], stock: stock(10), returnId: "r", withAccount: false, now: NOW };
    expect(planEdit({ ...base, hasLiveReminder: false }).reminder).toEqual({ due_on: "2026-12-28", remind_on: "2026-12-27" });
    expect(planEdit({ ...base, hasLiveReminder: true }).reminder).toBeNull();
    expect(planEdit({ ...base, purchase: purchase({ amount_paid: 500 }), hasLiveReminder: false }).reminder).toBeNull();
  });

  it.each<[string, EditItem[], number, string]>([
    ["no lines", [], 10, "No items to edit"],
    ["a line twice", [item(), item()], 10, "A purchased item is listed more than once"],
    ["a line of another purchase", [item({ purchased_item_id: "zz" })], 10, "purchased_item zz not found"],
    ["a quantity of 0", [item({ new_qty: 0, new_free_qty: 0 })], 10, "Rice must be greater than 0 for purchased_item, try deleting the item instead"],
    ["more free than bought", [item({ new_qty: 3, new_free_qty: 4 })], 10, "Free quantity must be between 0 and the quantity"],
    ["a reduction of units already sold", [item({ new_qty: 4 })], 5, "Insufficient stock to reduce item pi1 (need 6, have 5)"],
    ["removing a line whose units were sold", [item({ should_delete: true })], 9, "Insufficient stock to delete item Rice (need to remove 10 units, have 9)"],
  ])("refuses %s", (_name, items, left, message) => {
    expect(() => planEdit({ purchase: purchase(), lines: [line()], items, stock: stock(left), returnId: "r", withAccount: false, hasLiveReminder: false }))
      .toThrow(expect.objectContaining({ message, code: "VALIDATION_ERROR" }));
  });

  it("the form's bounds, total, reason and arguments", () => {
    const l = line({ variant: "5kg" });
    expect([PurchaseEditCalc.lowestQty(l, 4), PurchaseEditCalc.canRemove(l, 4), PurchaseEditCalc.canRemove(l, 10)]).toEqual([6, false, true]);
    expect([PurchaseEditCalc.canStepDown(7, l, 4), PurchaseEditCalc.canStepDown(6, l, 4), PurchaseEditCalc.canStepDown(1, l, 10)]).toEqual([true, false, false]);
    const lines = [l, line({ id: "pi2", name: "Beans", quantity: 5, free_qty: 0, cost_price: 10 }), line({ id: "pi3", name: "Oil", quantity: 1, free_qty: 0 })];
    const edits = { pi1: { qty: 8 }, pi2: { remove: true }, pi3: { qty: 1, freeQty: 1 } };
    expect(PurchaseEditCalc.newTotal(lines, edits)).toBe(600);
    expect(PurchaseEditReason.suggest(lines, edits)).toBe("Reduced Rice (5kg) qty from 10 to 8. Removed Beans");
    expect(PurchaseEditCalc.hasChanges(lines, { pi3: { qty: 1, freeQty: 1 } })).toBe(false);
    expect(PurchaseEditParams.build({ shopId: "s1", purchaseId: "p1", lines, edits, reason: "  ", methodId: "" }).p_items).toEqual([
      { purchased_item_id: "pi1", new_qty: 8, new_free_qty: 2, should_delete: false },
      { purchased_item_id: "pi2", new_qty: 5, new_free_qty: 0, should_delete: true },
      { purchased_item_id: "pi3", new_qty: 1, new_free_qty: 1, should_delete: false },
    ]);
  });
});

describe("deleting a purchase", () => {
  it.each<[string, number, boolean, unknown]>([
    ["paid in full gives back its value", 800, true, { type: "purchase_return", amount: 800 }],
    ["bought on credit and partly paid gives back only what was paid", 300, true, { type: "purchase_return", amount: 300 }],
    ["never paid gives nothing back", 0, true, null],
    ["without an account gives nothing back", 800, false, null],
  ])("%s", (_name, paid, withAccount, money) => {
    const plan = planDelete({ purchase: purchase({ amount_paid: paid }), lines: [line()], stock: stock(10), returnId: "r", withAccount });
    expect(plan).toMatchObject({ returnTotal: 800, money, returnItems: [{ qty: 8, unit_cost: 100 }], ledger: [{ delta: -10, ref_type: "purchase_returns", ref_id: "r" }] });
  });

  it("refuses while units of a line have left the stock", () => {
    expect(() => planDelete({ purchase: purchase(), lines: [line()], stock: stock(3), returnId: "r", withAccount: false }))
      .toThrow("Insufficient stock to return item Rice (need 10, have 3)");
  });
});

describe("paying a purchase", () => {
  it.each<[number, number, number, number | string]>([
    [1000, 0, 1000.004, 1000],
    [1000, 0, 1000.01, 1000],
    [1000, 0, 1000.02, "Amount is more than the ₦1,000 owed"],
    [1000, 400, 250.555, 250.56],
    [1000, 1000, 1, "This purchase is already fully paid"],
    [1000, 0, 0, "Please enter a valid payment amount."],
  ])("owing %s − %s, paying %s", (total, paid, amount, expected) => {
    if (typeof expected === "number") expect(planPayment({ total_cost: total, amount_paid: paid }, amount).amount).toBe(expected);
    else expect(() => planPayment({ total_cost: total, amount_paid: paid }, amount)).toThrow(expected);
  });
});
