import { describe, expect, it } from "vitest";
import { calcEditedSale, SaleEditCalc, type SoldLineRow } from "../../src/selling/saleEdit";

// Two lines of 1,000: A (2 units, 7.5 % on top), B (1 unit, tax inside). A 200 discount, so the stored
// tax is 75 × 1,800 / 2,000 = 67.5.
const rows: SoldLineRow[] = [
  { id: "A", quantity: 2, free_qty: 0, total_price: 1000, total_profit: 400, tax_rate: 7.5, tax_mode_used: "exclusive" },
  { id: "B", quantity: 1, free_qty: 0, total_price: 1000, total_profit: 300, tax_rate: 10, tax_mode_used: "inclusive" },
];
const sale = { total_price: 2000, discount: 200, tax_amount: 67.5, profit: 500 };

describe("SaleEditCalc.result", () => {
  it("halves the discount when the subtotal halves", () => {
    const edited = SaleEditCalc.result(rows, { B: { shouldDelete: true } }, sale);
    expect(edited).toMatchObject({ changed: true, subtotal: 1000, discount: 100, tax: 67.5, grandTotal: 967.5, profit: 300 });
    expect(edited.lines[1]).toMatchObject({ newTotalPrice: 0, newTotalProfit: 0, paidReturned: 1 });
    expect(edited.lines[0]).toMatchObject({ newTotalPrice: 1000, newTotalProfit: 400, paidReturned: 0 });
  });

  it("reports the stored totals when the quantities are put back as they were", () => {
    // Stored figures that a recomputation would not give, to show they are kept as they stand.
    const stored = { total_price: 2000, discount: 200, tax_amount: 70, profit: 499.99 };
    const edited = SaleEditCalc.result(rows, { A: { qty: 2, freeQty: 0 }, B: { qty: 1 } }, stored);
    expect(edited).toMatchObject({ changed: false, subtotal: 2000, discount: 200, tax: 70, profit: 499.99, grandTotal: 1870 });
  });

  it.each([
    ["one unit fewer: priced at the unit price sold", { A: { qty: 1 } }, { subtotal: 1500, discount: 150, tax: 33.75, grandTotal: 1383.75, profit: 350 }],
    ["more units keep the discount from growing", { A: { qty: 4 } }, { subtotal: 3000, discount: 200, tax: 140, grandTotal: 2940, profit: 900 }],
    ["every line removed", { A: { shouldDelete: true }, B: { shouldDelete: true } }, { subtotal: 0, discount: 0, tax: 0, grandTotal: 0, profit: 0 }],
    ["a unit given free instead", { A: { freeQty: 1 } }, { subtotal: 1500, discount: 150 }],
    ["more free units than units charge nothing", { A: { qty: 1, freeQty: 3 } }, { subtotal: 1000, discount: 100 }],
  ])("%s", (_, edits, want) => {
    expect(SaleEditCalc.result(rows, edits, sale)).toMatchObject({ changed: true, ...want });
  });

  it("returns paid units only, and prices a line of free units at nothing", () => {
    const free: SoldLineRow = { id: "F", quantity: 3, free_qty: 3, total_price: 0, total_profit: -900 };
    const edited = SaleEditCalc.result([...rows, free], { A: { qty: 1 }, F: { qty: 5, freeQty: 3 } }, sale);
    expect(edited.lines[0]).toMatchObject({ unitPrice: 500, paidReturned: 1 });
    expect(edited.lines[2]).toMatchObject({ unitPrice: 0, newTotalPrice: 0, newTotalProfit: 0, paidReturned: 0 });
  });

  it("drops the discount when the old lines were worth nothing", () => {
    const lines = [{ quantity: 1, freeQty: 1, totalPrice: 0, totalProfit: 0, taxRate: 0, taxMode: "none", newQty: 0, newFreeQty: 0, deleted: false }];
    expect(calcEditedSale(lines, { subtotal: 0, discount: 50, tax: 0, profit: 0 })).toMatchObject({ changed: true, discount: 0, grandTotal: 0 });
  });
});

describe("SaleEditCalc line helpers", () => {
  const line: SoldLineRow = { id: "L", quantity: 5, free_qty: 2, total_price: 1500 };

  it.each([
    [4, 1],
    [3, 0],
    [1, 0],
    [5, 2],
    [7, 2],
  ])("reduced to %s units keeps %s free", (qty, want) => {
    expect(SaleEditCalc.freeFor(line, qty)).toBe(want);
  });

  it("never gives more free units than units", () => {
    expect(SaleEditCalc.freeFor({ ...line, free_qty: 5 }, 2)).toBe(2);
  });

  it("goes up to what was sold plus what is on the shelf", () => {
    expect(SaleEditCalc.maxQty(line, 4)).toBe(9);
    expect(SaleEditCalc.maxQty(line, -3)).toBe(5);
  });

  it("prices a unit by what was paid", () => {
    expect(SaleEditCalc.unitPrice(line)).toBe(500);
    expect(SaleEditCalc.unitPrice({ ...line, free_qty: 5 })).toBe(0);
    expect(SaleEditCalc.unitPrice({ ...line, free_qty: null })).toBe(300);
  });
});
