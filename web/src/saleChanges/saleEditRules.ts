// What the edit, delete and add-deposit forms show and send, worked out from the stored sale and what
// the person changed. Pure: no React, no storage.
import { roundMoney } from "../selling/money";
import { SaleEditCalc, type EditedSale, type LineEdit, type SaleRow, type SoldLineRow } from "../selling/saleEdit";

/** The edit form's slack: an amount within it of another counts as the same. */
export const EDIT_SLACK = 0.001;
/** How far a deposit may go past what is owed, so a rounded amount typed in full is taken. */
export const DEPOSIT_SLACK = 0.01;

export const SALE_EDIT_TEXTS = {
  editTitle: "Edit sale",
  deleteTitle: "Delete sale",
  depositTitle: "Add deposit",
  amountPaid: "Amount paid",
  paidInFull: "Paid in full",
  asBefore: "As before",
  owed: "owed",
  overTotal: "More than the new total",
  receivedInto: "Received into",
  receivedIntoHint: "Where the extra money landed.",
  pickAccount: "Pick an account to record the extra payment.",
  refundFrom: "Refund from",
  refundFromHint: "Optional. Goes back the way they paid unless you pick one.",
  editReasonLabel: "Why are you changing this sale?",
  deleteReasonLabel: "Why are you deleting this sale?",
  reasonTooShort: "Please enter a reason with at least 2 words.",
  saveChanges: "Save changes",
  back: "back",
  leftInStock: "left in stock",
  each: "each",
  undo: "undo",
  refundTo: "Refund to",
  refundToHint: "Optional. Refunds go back the way they paid.",
  quickReasons: ["Incorrect entry", "Customer cancelled", "Duplicate record", "Test sale"],
  editFallback: "Couldn't save the sale. Try again.",
  deleteFallback: "Couldn't delete the sale. Try again.",
  depositFallback: "Couldn't add the payment. Try again.",
  updated: "Sale updated successfully.",
  deleted: "Sale deleted successfully.",
  depositAdded: "Deposit added successfully.",
  owedLabel: "Owed",
  allOwed: "All owed",
  half: "Half",
  account: "Account",
  accountHint: "Where the money landed.",
  depositTooSmall: "Deposit amount must be greater than 0.",
  pickMethod: "Please select a payment method.",
  fetchBalances: "Couldn't load the sale's stock balances",
} as const;

/** A sold line with what the forms show of it. */
export interface EditableLine extends SoldLineRow {
  name: string;
  variant?: string | null;
}

/** The edit request, as `SaleEditParams.build` makes it. */
export interface SaleEditRequest {
  p_shop_id: string;
  p_sale_id: string;
  p_new_deposit: number;
  p_items: Array<{ sold_item_id: string; new_qty: number; new_free_qty: number; should_delete: boolean }>;
  p_reason: string | null;
  p_payment_method_id: string | null;
  p_payment_method_type_id: string | null;
}

export interface SaleDeleteRequest {
  reason: string | null;
  payment_method_id: string | null;
  payment_method_type_id: string | null;
}

type Edits = Readonly<Record<string, LineEdit | undefined>>;

const orNull = (v: string | null | undefined) => (v ? v : null);

export const SaleEditParams = {
  build(a: {
    shopId: string;
    saleId: string;
    lines: readonly SoldLineRow[];
    edits: Edits;
    newDeposit: number;
    reason?: string | null;
    paymentMethodId?: string | null;
    paymentMethodTypeId?: string | null;
  }): SaleEditRequest {
    return {
      p_shop_id: a.shopId,
      p_sale_id: a.saleId,
      p_new_deposit: a.newDeposit,
      // Every line goes: a removed one with its current quantities, an untouched one as it stands.
      p_items: a.lines.map((line) => {
        const e = a.edits[line.id] ?? {};
        const free = line.free_qty ?? 0;
        if (e.shouldDelete) return { sold_item_id: line.id, new_qty: line.quantity, new_free_qty: free, should_delete: true };
        return { sold_item_id: line.id, new_qty: e.qty ?? line.quantity, new_free_qty: e.freeQty ?? free, should_delete: false };
      }),
      p_reason: orNull(a.reason?.trim()),
      p_payment_method_id: orNull(a.paymentMethodId),
      p_payment_method_type_id: orNull(a.paymentMethodTypeId),
    };
  },
};

export function editSaleBody(p: SaleEditRequest): Record<string, unknown> {
  return {
    new_deposit: p.p_new_deposit,
    items: p.p_items.map((i) => ({ sold_item_id: i.sold_item_id, new_qty: i.new_qty, new_free_qty: i.new_free_qty ?? null, should_delete: i.should_delete })),
    reason: p.p_reason ?? null,
    payment_method_id: p.p_payment_method_id ?? null,
    payment_method_type_id: p.p_payment_method_type_id ?? null,
  };
}

export function deleteSaleBody(p: SaleDeleteRequest): Record<string, unknown> {
  return { reason: orNull(p.reason?.trim()), payment_method_id: orNull(p.payment_method_id), payment_method_type_id: orNull(p.payment_method_type_id) };
}

const lineName = (l: EditableLine) => (l.variant ? `${l.name} (${l.variant})` : l.name);

export const SaleEditReason = {
  hasMinWords: (text: string | null | undefined) => (text ?? "").trim().split(/\s+/).filter(Boolean).length >= 2,

  hasChanges(lines: readonly SoldLineRow[], edits: Edits, oldDeposit: number, newDeposit: number): boolean {
    if (Math.abs(newDeposit - oldDeposit) > EDIT_SLACK) return true;
    return lines.some((l) => {
      const e = edits[l.id];
      if (!e) return false;
      return Boolean(e.shouldDelete) || (e.qty ?? l.quantity) !== l.quantity || (e.freeQty ?? l.free_qty ?? 0) !== (l.free_qty ?? 0);
    });
  },

  /** The changes in words, joined by ". "; null when nothing changed. */
  suggestion(lines: readonly EditableLine[], edits: Edits, oldDeposit: number, newDeposit: number, money: (n: number) => string): string | null {
    const parts: string[] = [];
    for (const l of lines) {
      const e = edits[l.id];
      if (!e) continue;
      if (e.shouldDelete) parts.push(`Removed ${lineName(l)}`);
      else if (e.qty != null && e.qty < l.quantity) parts.push(`Reduced ${lineName(l)} qty from ${l.quantity} to ${e.qty}`);
      else if (e.qty != null && e.qty > l.quantity) parts.push(`Increased ${lineName(l)} qty from ${l.quantity} to ${e.qty}`);
    }
    if (Math.abs(newDeposit - oldDeposit) > EDIT_SLACK) parts.push(`Updated deposit from ${money(oldDeposit)} to ${money(newDeposit)}`);
    return parts.length ? parts.join(". ") : null;
  },

  /** The changed lines as a request card lists them: name, units before and after (0 when removed). */
  askLines(lines: readonly EditableLine[], edits: Edits): Array<{ name: string; before: number; after: number }> {
    return lines.flatMap((l) => {
      const e = edits[l.id];
      const after = e?.shouldDelete ? 0 : (e?.qty ?? l.quantity);
      return after === l.quantity ? [] : [{ name: lineName(l), before: l.quantity, after }];
    });
  },
};

export interface StoredSale extends SaleRow {
  deposit?: number | null;
}

export type PaidStatus = { tone: "warning" | "ok" | "error"; text: string };

export interface EditFormView {
  edited: EditedSale;
  /** Each line's new total as its boxes stand; null while its free units' box is refused. */
  lineTotals: (number | null)[];
  /** The sale's new total as the boxes stand; null while a line's box is refused. */
  total: number | null;
  /** Null while the amount's box is refused, or while the amount follows a total that is not worked out. */
  amountPaid: number | null;
  /** None while the figures it compares are not worked out. */
  status: PaidStatus | null;
  /** "in": more money came in and an account is required; "out": money goes back, account optional. */
  account: "in" | "out" | null;
  accountError: string | null;
  back: number;
  quickFills: Array<{ label: string; amount: number }>;
  reasonError: string | null;
  suggestion: string | null;
  saveLabel: string;
  canSave: boolean;
}

const grandOf = (s: StoredSale) => roundMoney((s.total_price ?? 0) - (s.discount ?? 0) + (s.tax_amount ?? 0));

export const EditForm = {
  /** The amount paid before the person typed one: the new total for a sale paid in full, never above it. */
  defaultPaid(sale: StoredSale, newTotal: number): number {
    const old = sale.deposit ?? 0;
    if (old >= grandOf(sale) - EDIT_SLACK) return newTotal;
    return Math.min(old, newTotal);
  },

  view(a: {
    sale: StoredSale;
    lines: readonly EditableLine[];
    edits: Edits;
    editDeposit: number | null;
    reason: string;
    paymentMethodId: string | null;
    money: (n: number) => string;
    /**
     * Boxes holding text the edit cannot take: the lines whose free units are refused, and the
     * amount paid. What depends on them is not worked out, rather than from the numbers they held before.
     */
    held?: { lines: readonly string[]; deposit: boolean };
  }): EditFormView {
    const edited = SaleEditCalc.result(a.lines, a.edits, a.sale);
    const heldLines = new Set(a.held?.lines ?? []);
    const lineTotals = a.lines.map((l, i) => (heldLines.has(l.id) && !a.edits[l.id]?.shouldDelete ? null : edited.lines[i]!.newTotalPrice));
    const known = lineTotals.every((t, i) => t !== null || a.edits[a.lines[i]!.id]?.shouldDelete);
    const old = a.sale.deposit ?? 0;
    if (!known || a.held?.deposit) {
      const amountPaid = a.held?.deposit ? null : known ? (a.editDeposit ?? EditForm.defaultPaid(a.sale, edited.grandTotal)) : a.editDeposit;
      return {
        edited, lineTotals, total: known ? edited.grandTotal : null, amountPaid, status: null, account: null, accountError: null, back: 0,
        quickFills: [
          ...(known ? [{ label: SALE_EDIT_TEXTS.paidInFull, amount: edited.grandTotal }] : []),
          { label: SALE_EDIT_TEXTS.asBefore, amount: old },
        ].filter((q) => amountPaid === null || Math.abs(q.amount - amountPaid) > EDIT_SLACK),
        reasonError: SaleEditReason.hasMinWords(a.reason) ? null : SALE_EDIT_TEXTS.reasonTooShort,
        suggestion: null, saveLabel: SALE_EDIT_TEXTS.saveChanges, canSave: false,
      };
    }
    const total = edited.grandTotal;
    const paid = a.editDeposit ?? EditForm.defaultPaid(a.sale, total);
    let status: PaidStatus;
    if (paid > total + EDIT_SLACK) status = { tone: "error", text: SALE_EDIT_TEXTS.overTotal };
    else if (paid < total - EDIT_SLACK) status = { tone: "warning", text: `${a.money(roundMoney(total - paid))} ${SALE_EDIT_TEXTS.owed}` };
    else status = { tone: "ok", text: SALE_EDIT_TEXTS.paidInFull };
    const account = paid > old + EDIT_SLACK ? "in" : paid < old - EDIT_SLACK ? "out" : null;
    const accountError = account === "in" && !a.paymentMethodId ? SALE_EDIT_TEXTS.pickAccount : null;
    const back = account === "out" ? roundMoney(old - paid) : 0;
    const quickFills = [
      { label: SALE_EDIT_TEXTS.paidInFull, amount: total },
      { label: SALE_EDIT_TEXTS.asBefore, amount: old },
    ].filter((q) => Math.abs(q.amount - paid) > EDIT_SLACK);
    const reasonOk = SaleEditReason.hasMinWords(a.reason);
    const changed = SaleEditReason.hasChanges(a.lines, a.edits, old, paid);
    return {
      edited,
      lineTotals,
      total,
      amountPaid: paid,
      status,
      account,
      accountError,
      back,
      quickFills,
      reasonError: reasonOk ? null : SALE_EDIT_TEXTS.reasonTooShort,
      suggestion: changed ? SaleEditReason.suggestion(a.lines, a.edits, old, paid, a.money) : null,
      saveLabel: back > 0 ? `${SALE_EDIT_TEXTS.saveChanges} · ${a.money(back)} ${SALE_EDIT_TEXTS.back}` : SALE_EDIT_TEXTS.saveChanges,
      canSave: changed && reasonOk && paid >= 0 && paid <= total + EDIT_SLACK && accountError === null,
    };
  },

  /** A line's quantity moved: within 1 and what was sold plus the stock left, free units going first. */
  setQty(line: SoldLineRow, qty: number, stockLeft: number): LineEdit {
    const q = Math.min(Math.max(1, Math.floor(qty)), SaleEditCalc.maxQty(line, stockLeft));
    return { qty: q, freeQty: SaleEditCalc.freeFor(line, q) };
  },
};

/** Outstanding on a sale as the deposit check sees it. */
export function outstandingOf(sale: { total_price?: number | null; tax_amount?: number | null; discount?: number | null; deposit?: number | null }): number {
  const grand = roundMoney((sale.total_price ?? 0) + (sale.tax_amount ?? 0) - (sale.discount ?? 0));
  return Math.max(0, roundMoney(grand - (sale.deposit ?? 0)));
}

/** The deposit check: null when `amount` may be added to a sale owing `outstanding`, else the refusal. */
export function depositRefusal(amount: number, outstanding: number, money: (n: number) => string = String): string | null {
  if (!(amount > 0)) return "Deposit amount must be greater than 0";
  const rounded = roundMoney(amount);
  // Compared as a rounded difference, so 0.01 over is exactly the slack and not a binary fraction more.
  if (roundMoney(rounded - outstanding) > DEPOSIT_SLACK) return `Deposit amount (${money(rounded)}) exceeds outstanding balance (${money(outstanding)})`;
  return null;
}
