import { describe, expect, it } from "vitest";
import { AppError } from "../../src/api/errors";
import { useShopStore } from "../../src/identity/shopStore";
import { accountMoney, exceeds, perAccount, shortfallText } from "../../src/buying/ensureBalance";
import {
  PurchaseCheckout,
  batchUnitCost,
  creditRefusal,
  freeUnitsRefusal,
  paidAmount,
  paidRefusal,
  purchaseDueOn,
  purchaseFailureText,
  purchaseFigures,
  recalcFromBase,
  unitCostOf,
  unitCostRefusal,
  type PurchaseLine,
} from "../../src/purchases/purchaseRules";
import { purchaseRows } from "../../src/purchases/purchaseRecord";

const line = (id: string, selectedQty: number, freeQty: number, cost: number, optionId: string | null = null): PurchaseLine => ({
  id, productId: `p-${id}`, optionId, selectedQty, freeQty, cost,
});

describe("purchase cart", () => {
  it("charges paid units only; a line of 0 units counts for nothing and is not sent", () => {
    const lines = [line("a", 10, 2, 100), line("b", 3, 0, 12.5, "v1"), line("c", 0, 0, 999)];
    expect(PurchaseCheckout.totals(lines)).toEqual({ totalValue: 837.5, totalItems: 13, lines: 3 });
    const p = PurchaseCheckout.buildParams({
      shopId: "s", supplierId: "sup", locationId: "loc", userId: "u", lines, expiries: { a: "2027-01-31" }, dueOn: null,
      payments: [{ methodId: "cash", methodTypeId: "t", amount: 300 }, { methodId: "bank", methodTypeId: "t2", amount: 0 }],
    });
    expect(p.p_items).toEqual([
      { productId: "p-a", optionId: null, quantity: 10, freeQty: 2, cost: 100, expiryDate: "2027-01-31" },
      { productId: "p-b", optionId: "v1", quantity: 3, freeQty: 0, cost: 12.5, expiryDate: null },
    ]);
    expect(p.p_total_cost).toBe(837.5);
    expect(p.p_payments).toEqual([{ methodId: "cash", methodTypeId: "t", amount: 300 }]);
    expect(() => PurchaseCheckout.buildParams({ ...base, lines: [line("c", 0, 0, 5)] })).toThrow(expect.objectContaining({ code: "NO_ITEMS_SELECTED", message: "No items selected" }));
  });

  it.each([
    // old cost, old price, typed cost, typed price, change
    [80, 100, "90", "", { cost: 90 }],
    [80, 100, "80", "120", { price: 120 }],
    [80, 100, "0", "100.00", { cost: 0 }],
    [80, 100, "-1", "abc", {}],
    [80, 100, " ", null, {}],
    [80, 100, "1,500", "₦2,000.50", { cost: 1500, price: 2000.5 }],
    [80, 100, "1,5", "5%", {}],
  ] as const)("a typed cost or price counts only when it is a number of at least 0 and new (%s/%s ← %j/%j)", (cost, price, tc, tp, want) => {
    expect(PurchaseCheckout.priceChanges({ cost, price }, { cost: tc, price: tp })).toEqual(want);
  });

  // The cart's figures stand on its boxes: worked out while every box they need holds a number, and
  // none ("—") while one is refused, emptied or half typed, never from the line's earlier number.
  const typed = (qty: number | null, free: number | null, cost: number | null) => ({ qty, free, cost });
  it.each([
    ["every box a number", [typed(10, 2, 1500), typed(3, 0, 12.5)], [500], { items: 13, total: 12037.5, owed: 11537.5 }],
    ["a unit cost refused", [typed(10, 2, null), typed(3, 0, 12.5)], [500], { items: 13, total: null, owed: null }],
    ["a quantity refused", [typed(null, 0, 1500)], [0], { items: null, total: null, owed: null }],
    ["free units refused", [typed(4, null, 100)], [0], { items: 4, total: null, owed: null }],
    ["a payment refused", [typed(4, 0, 100)], [null], { items: 4, total: 400, owed: null }],
  ] as const)("%s", (_, lines, paid, want) => {
    expect(purchaseFigures(lines, paid)).toEqual(want);
  });

  it.each([
    ["1500", 1500, null],
    ["1,500", 1500, null],
    ["₦ 250.75", 250.75, null],
    ["0", 0, null],
    ["", null, "Type the unit cost as an amount, like 1500"],
    ["1,5", null, "Type the unit cost as an amount, like 1500"],
    ["5%", null, "Type the unit cost as an amount, like 1500"],
    ["-3", null, "Type the unit cost as an amount, like 1500"],
  ])("a unit cost typed %j is %j, refused with %j", (text, cost, said) => {
    expect(unitCostOf(text)).toBe(cost);
    expect(unitCostRefusal(text)).toBe(said);
  });

  it.each([
    [0, null, null],
    [500, null, "Pick a supplier to pay later."],
    [500, { id: "g", isDefault: true }, "The general supplier can't be owed. Pick a supplier."],
    [500, { id: "w", isDefault: false }, null],
    [0.004, { id: "g", isDefault: true }, null],
  ])("owing %s to %j: %s", (owed, supplier, want) => {
    expect(creditRefusal(owed, supplier)).toBe(want);
  });

  // The cart's boxes keep what was typed: free units above the quantity and amounts that are no
  // amount are refused beside the box, once held to the quantity, stripped, or paid as 0.
  it.each([
    ["2", 6, null],
    ["", 6, null],
    ["6", 6, null],
    ["7", 6, "Free units can't be more than the quantity"],
    ["1a", 6, "Whole numbers only"],
  ])("free units typed %j of %d: %j", (text, qty, said) => {
    expect(freeUnitsRefusal(text, qty)).toBe(said);
  });

  it.each([
    ["", 0, null],
    ["1,000", 1000, null],
    ["250.5", 250.5, null],
    ["1.000,50", Number.NaN, "Type the amount as a number, like 1500 or 1500.50"],
    ["abc", Number.NaN, "Type the amount as a number, like 1500 or 1500.50"],
  ])("paid typed %j: %d, refused with %j", (text, amount, said) => {
    expect(paidAmount(text)).toBe(amount);
    expect(paidRefusal(text)).toBe(said);
  });

  it("shows failures by code, and the message for anything else", () => {
    const cases: Array<[unknown, string]> = [
      [new AppError("x", "NO_ITEMS_SELECTED"), "Please select at least one item. Items must have a cost and quantity."],
      [new AppError("x", "NO_LOCATION_ID"), "Please select a location."],
      [new AppError("Supplier not found", "NO_SUPPLIER_ID"), "Please select a supplier."],
      [new AppError("Error adding purchase: disk full", "DB_ERROR"), "Error adding purchase: disk full"],
      [new AppError("Not enough money in Cash. It has ₦5; this needs ₦6.", "INSUFFICIENT_BALANCE"), "Not enough money in Cash. It has ₦5; this needs ₦6."],
      ["boom", "Something went wrong, please try again."],
    ];
    for (const [e, want] of cases) expect(purchaseFailureText(e)).toBe(want);
  });

  it("recalculates pack prices as multiples of the base, to two decimals", () => {
    const tiers = [{ id: "t6", name: "Pack of 6", multiplier: 6, cost: 1, price: 1 }, { id: "t3", name: "Third", multiplier: 0.333, cost: 1, price: 1 }];
    expect(recalcFromBase(tiers, { cost: 80.5, price: 99.99 }).map((t) => [t.cost, t.price])).toEqual([[483, 599.94], [26.81, 33.3]]);
  });
});

const base = { shopId: "s", supplierId: null, locationId: "loc", userId: "u", lines: [], expiries: {}, payments: [], dueOn: null };

describe("recording rows", () => {
  const now = new Date(2026, 11, 14, 9, 30); // local time
  let n = 0;
  const seams = { now: () => now, newId: () => `id${++n}`, refNo: () => "BV-PUR26REF" };

  it("10 units of which 2 free at 100: total 800, a batch of 10 at 80, ledger +10 referring to the purchase", () => {
    n = 0;
    const rows = purchaseRows(
      { ...PurchaseCheckout.buildParams({ ...base, supplierId: "w", lines: [line("a", 10, 2, 100)], expiries: { a: "2027-02-01" }, payments: [{ methodId: "cash", methodTypeId: "t", amount: 800 }] }) },
      { id: "w", name: "Adebayo Wholesale" }, "u", seams,
    );
    expect(rows.purchase).toMatchObject({ total_cost: 800, amount_paid: 800, invoice_no: "BV-PUR26REF", supplier_id: "w", purchased_by: "u" });
    expect(rows.moves).toEqual([expect.objectContaining({ delta: 10, reason: "purchase", ref_type: "purchases", ref_id: rows.purchase.id })]);
    expect(rows.batches).toEqual([
      expect.objectContaining({ qty_initial: 10, qty_remaining: 10, cost: 80, expiry_date: "2027-02-01T00:00:00.000Z", source_ledger_id: rows.moves[0]!.id, reason: "Purchase operation", batch_source: "purchase" }),
    ]);
    expect(rows.payments).toEqual([expect.objectContaining({ type: "purchase", amount: 800, note: "Purchase of items from Adebayo Wholesale" })]);
    expect(rows.reminder).toBeNull();
  });

  it.each([
    // cost of paid units, payments, chosen day → due day
    [[800], [800], null, null],
    [[800], [300], null, "2026-12-28"],
    [[800], [300, -100], null, "2026-12-28"],
    [[800], [799.996], null, null],
    [[800], [800], "2027-01-10", "2027-01-10"],
  ])("cost %j paid %j chosen %s → due %s", (costs, paid, chosen, want) => {
    const p = { p_items: costs.map((c) => ({ productId: "x", optionId: null, quantity: 1, freeQty: 0, cost: c, expiryDate: null })), p_payments: paid.map((amount) => ({ methodId: "m", methodTypeId: "t", amount })), p_due_on: chosen };
    expect(purchaseDueOn(p, now)).toBe(want);
  });

  it("500 owed with no day: due 14 days ahead, reminded the day before, across a month end", () => {
    const rows = purchaseRows(
      { ...base, p_shop_id: "s", p_supplier_id: "w", p_location_id: "loc", p_user_id: "u", p_total_cost: 500, p_due_on: null, p_payments: [], p_items: [{ productId: "x", optionId: null, quantity: 5, freeQty: 0, cost: 100, expiryDate: null }] },
      { id: "w", name: "W" }, "u", { ...seams, now: () => new Date(2026, 11, 20, 23, 50) },
    );
    expect(rows.reminder).toMatchObject({ type: "purchase", sale_id: null, purchase_id: rows.purchase.id, due_on: "2027-01-03", remind_on: "2027-01-02" });
  });

  it.each([
    [10, 2, 100, 80],
    [3, 0, 12.5, 12.5],
    [3, 3, 50, 0],
    [3, 1, 10, 20 / 3],
  ])("a batch of %s with %s free at %s costs %s a unit", (q, free, cost, want) => {
    expect(batchUnitCost(q, free, cost)).toBeCloseTo(want, 10);
  });
});

describe("account check", () => {
  it.each([
    // amount, balance, refused
    [100.005, 100, false],
    [100.01, 100, true],
    [1000.004, 1000, false],
    [0.3, 0.1 + 0.2, false],
    [50, -10, true],
  ])("%s out of an account holding %s refused: %s", (amount, balance, refused) => {
    expect(exceeds(amount, balance)).toBe(refused);
  });

  it("sums payments per account, leaving out nothing paid, and writes the refusal in the shop's money", () => {
    expect([...perAccount([{ methodId: "a", amount: 100 }, { methodId: "b", amount: 0 }, { methodId: "a", amount: 50.5 }, { methodId: "b", amount: -5 }])]).toEqual([["a", 150.5]]);
    expect(shortfallText({ name: "Cash drawer", balance: 1234.5, amount: 2000 })).toBe("Not enough money in Cash drawer. It has ₦1,234.50; this needs ₦2,000.");
    expect(shortfallText({ name: null, balance: -20.126, amount: 5 })).toBe("Not enough money in this account. It has −₦20.13; this needs ₦5.");
    expect(shortfallText({ name: "Till", balance: 0.6, amount: 1.005 })).toBe("Not enough money in Till. It has ₦0.60; this needs ₦1.01.");
    expect(accountMoney(0.004)).toBe("₦0");
    useShopStore.getState().setCurrency("USD");
    try {
      expect(shortfallText({ name: "Till", balance: 0.6, amount: 2000 })).toBe("Not enough money in Till. It has US$0.60; this needs US$2,000.");
    } finally {
      useShopStore.getState().setCurrency(null);
    }
  });
});
