import { describe, expect, it } from "vitest";
import { depositRefusal, EditForm, editSaleBody, SaleEditParams, SaleEditReason, type EditableLine, type StoredSale } from "../../src/saleChanges/saleEditRules";
import type { LineEdit } from "../../src/selling/saleEdit";

const money = (n: number) => `₦${n}`;

// Rice: 3 units with 1 free for 1,000 (500 a paid unit), 7.5 % on top. Oil (5 L): 2 units for 2,000,
// tax inside. A 300 discount on the 3,000 subtotal, so the stored tax is 75 × 2,700 / 3,000 = 67.5.
const lines: EditableLine[] = [
  { id: "rice", name: "Rice", quantity: 3, free_qty: 1, total_price: 1000, total_profit: 400, tax_rate: 7.5, tax_mode_used: "exclusive" },
  { id: "oil", name: "Oil", variant: "5 L", quantity: 2, free_qty: 0, total_price: 2000, total_profit: 600, tax_rate: 10, tax_mode_used: "inclusive" },
];
const paidInFull: StoredSale = { total_price: 3000, discount: 300, tax_amount: 67.5, profit: 700, deposit: 2767.5 };
const partPaid: StoredSale = { ...paidInFull, deposit: 1000 };

const view = (sale: StoredSale, edits: Record<string, LineEdit>, more: { deposit?: number | null; reason?: string; account?: string | null } = {}) =>
  EditForm.view({ sale, lines, edits, editDeposit: more.deposit ?? null, reason: more.reason ?? "Customer changed mind", paymentMethodId: more.account ?? null, money });

describe("the edit form's figures", () => {
  it.each<[string, StoredSale, Record<string, LineEdit>, { deposit?: number | null; account?: string | null }, Record<string, unknown>]>([
    ["nothing changed keeps the stored figures and cannot be saved", paidInFull, {}, {},
      { total: 2767.5, paid: 2767.5, status: "Paid in full", account: null, label: "Save changes", canSave: false, suggestion: null }],
    ["oil removed from a sale paid in full: the discount halves, the amount paid follows, the rest goes back", paidInFull, { oil: { shouldDelete: true } }, {},
      { total: 1000 - 100 + 67.5, paid: 967.5, status: "Paid in full", account: "out", label: "Save changes · ₦1800 back", canSave: true, suggestion: "Removed Oil (5 L). Updated deposit from ₦2767.5 to ₦967.5" }],
    ["rice reduced to 2 on a part-paid sale: the paid amount stays, the rest is owed", partPaid, { rice: EditForm.setQty(lines[0]!, 2, 10) }, {},
      { total: 2767.5, paid: 1000, status: "₦1767.5 owed", account: null, label: "Save changes", canSave: true, suggestion: "Reduced Rice qty from 3 to 2" }],
    ["more paid without an account", partPaid, {}, { deposit: 1500 },
      { paid: 1500, account: "in", accountError: "Pick an account to record the extra payment.", canSave: false, suggestion: "Updated deposit from ₦1000 to ₦1500" }],
    ["more paid into an account", partPaid, {}, { deposit: 1500, account: "cash" }, { account: "in", accountError: null, canSave: true }],
    ["paid above the new total", paidInFull, { rice: { qty: 1, freeQty: 0 } }, { deposit: 2767.5 },
      { total: 2283.75, status: "More than the new total", canSave: false }],
    ["within the form's 0.001 of the old amount is no change", paidInFull, {}, { deposit: 2767.5009 }, { account: null, canSave: false }],
  ])("%s", (_what, sale, edits, more, want) => {
    const v = view(sale, edits, more);
    const got: Record<string, unknown> = {
      total: v.edited.grandTotal, paid: v.amountPaid, status: v.status?.text, account: v.account, accountError: v.accountError,
      label: v.saveLabel, canSave: v.canSave, suggestion: v.suggestion,
    };
    expect(Object.fromEntries(Object.keys(want).map((k) => [k, got[k]]))).toEqual(want);
  });

  // A box holding what the edit cannot take leaves what depends on it without a figure, never one
  // from the number it held before: the free units hold the line's total and the sale's, which the
  // amount paid follows on a sale paid in full; a refused amount holds the status and what goes back.
  it.each<[string, StoredSale, { lines: string[]; deposit: boolean }, number | null, Record<string, unknown>]>([
    ["rice's free units refused on a sale paid in full", paidInFull, { lines: ["rice"], deposit: false }, null,
      { lineTotals: [null, 2000], total: null, paid: null, status: null, fills: ["As before"], label: "Save changes", canSave: false }],
    ["rice's free units refused on a part-paid sale, an amount typed", partPaid, { lines: ["rice"], deposit: false }, 1500,
      { lineTotals: [null, 2000], total: null, paid: 1500, status: null, fills: ["As before"], canSave: false }],
    ["the amount refused", partPaid, { lines: [], deposit: true }, 1500,
      { lineTotals: [1000, 2000], total: 2767.5, paid: null, status: null, account: null, fills: ["Paid in full", "As before"], suggestion: null, canSave: false }],
  ])("%s", (_what, sale, held, deposit, want) => {
    const v = EditForm.view({ sale, lines, edits: { oil: { qty: 2, freeQty: 0 } }, editDeposit: deposit, reason: "Customer changed mind", paymentMethodId: null, money, held });
    const got: Record<string, unknown> = {
      lineTotals: v.lineTotals, total: v.total, paid: v.amountPaid, status: v.status, account: v.account, fills: v.quickFills.map((q) => q.label),
      label: v.saveLabel, canSave: v.canSave, suggestion: v.suggestion,
    };
    expect(Object.fromEntries(Object.keys(want).map((k) => [k, got[k]]))).toEqual(want);
  });

  it("a request to a colleague lists only the changed lines, a removed one at 0 units", () => {
    expect(SaleEditReason.askLines(lines, {})).toEqual([]);
    expect(SaleEditReason.askLines(lines, { oil: { shouldDelete: true }, rice: EditForm.setQty(lines[0]!, 2, 10) })).toEqual([
      { name: "Rice", before: 3, after: 2 },
      { name: "Oil (5 L)", before: 2, after: 0 },
    ]);
    expect(SaleEditReason.askLines(lines, { rice: { qty: 3, freeQty: 0 } })).toEqual([]);
  });

  it("reducing a 3-unit line with 1 free to 2 units gives the free unit back first, and caps a raise at the stock left", () => {
    expect(EditForm.setQty(lines[0]!, 2, 10)).toEqual({ qty: 2, freeQty: 0 });
    expect(EditForm.setQty(lines[0]!, 9, 4)).toEqual({ qty: 7, freeQty: 1 });
    expect(EditForm.setQty(lines[0]!, 0, 4)).toEqual({ qty: 1, freeQty: 0 });
  });

  it("wants a reason of two words", () => {
    const edits = { oil: { shouldDelete: true } };
    expect(view(paidInFull, edits, {}).canSave).toBe(true);
    const oneWord = EditForm.view({ sale: paidInFull, lines, edits, editDeposit: null, reason: "  mistake ", paymentMethodId: null, money });
    expect([oneWord.canSave, oneWord.reasonError]).toEqual([false, "Please enter a reason with at least 2 words."]);
  });

  it("sends every line, a removed one with its quantities as they were", () => {
    const p = SaleEditParams.build({ shopId: "s", saleId: "x", lines, edits: { oil: { shouldDelete: true, qty: 1 }, rice: { qty: 2, freeQty: 0 } }, newDeposit: 967.5, reason: " Oil returned " });
    expect(editSaleBody(p)).toEqual({
      new_deposit: 967.5, reason: "Oil returned", payment_method_id: null, payment_method_type_id: null,
      items: [
        { sold_item_id: "rice", new_qty: 2, new_free_qty: 0, should_delete: false },
        { sold_item_id: "oil", new_qty: 2, new_free_qty: 0, should_delete: true },
      ],
    });
  });
});

describe("the deposit check allows a cent over what is owed", () => {
  it.each<[number, number, string | null]>([
    [1000.005, 1000, null],
    [1000.01, 1000, null],
    [1000.02, 1000, "Deposit amount (1000.02) exceeds outstanding balance (1000)"],
    [0.3, 0.29, null],
    [0.31, 0.29, "Deposit amount (0.31) exceeds outstanding balance (0.29)"],
    [0, 1000, "Deposit amount must be greater than 0"],
    [-5, 1000, "Deposit amount must be greater than 0"],
    [Number.NaN, 1000, "Deposit amount must be greater than 0"],
  ])("%s on %s owed", (amount, owed, refusal) => {
    expect(depositRefusal(amount, owed)).toBe(refusal);
  });
});
