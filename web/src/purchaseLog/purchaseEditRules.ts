// What editing, deleting and paying a purchase change, worked out from the stored purchase, its lines
// and the stock left at its location. Pure: no React, no storage (the texts' money is in the selected
// shop's currency); the repository reads, these plan, and the repository writes the plan in one
// transaction.
//
// Money given back by a deletion or a reduction is capped at what was paid for the purchase: the rest
// only lowers what is owed, and the amount paid never goes below 0. A purchase bought on credit must
// not put money it never paid into the refund account.
import { AppError } from "../api/errors";
import { Helpers, roundMoney } from "../selling/money";
import { Reminders } from "../selling/recordRules";
import { SaleEditReason } from "../saleChanges/saleEditRules";

/** How far a payment may go past what is owed, so an amount typed with a stray fraction is taken. */
export const PAY_SLACK = 0.01;

export const PURCHASE_EDIT_TEXTS = {
  reasonTooShort: "Please enter a reason with at least 2 words.",
  updated: "Purchase updated successfully.",
  deleted: "Purchase deleted successfully.",
  editFallback: "Failed to update purchase. Please try again.",
  deleteFallback: "Failed to delete purchase. Please try again.",
  payFallback: "Failed to record payment. Please try again.",
  paid: "Payment recorded successfully.",
  badAmount: "Please enter a valid payment amount.",
  pickMethod: "Please select a payment method.",
  inProgress: "This record is still being saved. Try again in a moment.",
} as const;

export interface PurchaseRow {
  id: string;
  shop_id: string;
  location_id: string;
  supplier_id: string | null;
  total_cost: number;
  amount_paid: number;
}

export interface PurchasedLine {
  id: string;
  inventory_id: string;
  option_id: string | null;
  quantity: number;
  free_qty: number;
  cost_price: number;
  name?: string | null;
  variant?: string | null;
}

export interface LineEdit {
  qty?: number;
  freeQty?: number;
  remove?: boolean;
}

export type Edits = Readonly<Record<string, LineEdit | undefined>>;

export interface EditItem {
  purchased_item_id: string;
  new_qty: number;
  new_free_qty: number;
  should_delete: boolean;
}

export interface PurchaseEditRequest {
  p_shop_id: string;
  p_purchase_id: string;
  p_reason: string | null;
  p_payment_method_id: string | null;
  p_payment_method_type_id: string | null;
  p_items: EditItem[];
}

const orNull = (v: string | null | undefined) => (v ? v : null);
const validation = (message: string) => new AppError(message, "VALIDATION_ERROR");
const stockKey = (itemId: string, optionId: string | null) => `${itemId}|${optionId ?? ""}`;
export const lineLabel = (l: Pick<PurchasedLine, "name" | "variant" | "id">) => (l.variant ? `${l.name ?? l.id} (${l.variant})` : (l.name ?? l.id));

/** Stock left at the purchase's location per (item, variant), as `stockKey` keys it. */
export type StockLeft = ReadonlyMap<string, number>;
export const StockLeftOf = {
  key: stockKey,
  of: (left: StockLeft, l: Pick<PurchasedLine, "inventory_id" | "option_id">) => left.get(stockKey(l.inventory_id, l.option_id)) ?? 0,
};

export const PurchaseEditParams = {
  /** Every current line is sent: unchanged ones repeat their quantities, a removed one keeps them. */
  build(a: {
    shopId: string;
    purchaseId: string;
    lines: readonly PurchasedLine[];
    edits: Edits;
    reason: string | null;
    methodId?: string | null;
    methodTypeId?: string | null;
  }): PurchaseEditRequest {
    return {
      p_shop_id: a.shopId,
      p_purchase_id: a.purchaseId,
      p_reason: orNull(a.reason?.trim()),
      p_payment_method_id: orNull(a.methodId),
      p_payment_method_type_id: orNull(a.methodTypeId),
      p_items: a.lines.map((l) => {
        const e = a.edits[l.id];
        return {
          purchased_item_id: l.id,
          new_qty: e?.qty ?? l.quantity,
          new_free_qty: e?.freeQty ?? l.free_qty,
          should_delete: e?.remove === true,
        };
      }),
    };
  },
};

export const PurchaseEditCalc = {
  /** Units already gone from stock cannot be taken back: the line never goes below this. */
  lowestQty: (l: PurchasedLine, stock: number) => Math.max(0, l.quantity - Math.max(0, stock)),
  canRemove: (l: PurchasedLine, stock: number) => PurchaseEditCalc.lowestQty(l, stock) === 0,
  canStepDown: (qty: number, l: PurchasedLine, stock: number) => qty > Math.max(1, PurchaseEditCalc.lowestQty(l, stock)),

  newTotal(lines: readonly PurchasedLine[], edits: Edits): number {
    let total = 0;
    for (const l of lines) {
      const e = edits[l.id];
      if (e?.remove) continue;
      total += l.cost_price * ((e?.qty ?? l.quantity) - (e?.freeQty ?? l.free_qty));
    }
    return roundMoney(total);
  },

  hasChanges: (lines: readonly PurchasedLine[], edits: Edits) =>
    lines.some((l) => {
      const e = edits[l.id];
      return !!e && (e.remove === true || (e.qty !== undefined && e.qty !== l.quantity));
    }),
};

export const PurchaseEditReason = {
  hasMinWords: SaleEditReason.hasMinWords,
  /** One sentence per removed line or changed quantity, in line order. */
  suggest(lines: readonly PurchasedLine[], edits: Edits): string {
    const out: string[] = [];
    for (const l of lines) {
      const e = edits[l.id];
      if (!e) continue;
      const name = lineLabel(l);
      if (e.remove) out.push(`Removed ${name}`);
      else if (e.qty !== undefined && e.qty < l.quantity) out.push(`Reduced ${name} qty from ${l.quantity} to ${e.qty}`);
      else if (e.qty !== undefined && e.qty > l.quantity) out.push(`Increased ${name} qty from ${l.quantity} to ${e.qty}`);
    }
    return out.join(". ");
  },
};

// ---- planning the writes ---------------------------------------------------------------------

export interface LedgerPlan {
  item_id: string;
  option_id: string | null;
  delta: number;
  reason: "purchase" | "reversal";
  ref_type: "purchases" | "purchase_returns";
  ref_id: string;
}

export interface BatchPlan {
  item_id: string;
  option_id: string | null;
  qty: number;
  cost: number;
  /** The ledger entry (index into `ledger`) the batch came from. */
  ledgerIndex: number;
}

export interface ReturnItemPlan {
  purchase_item_id: string;
  item_id: string;
  option_id: string | null;
  qty: number;
  unit_cost: number;
}

export interface MoneyPlan {
  type: "purchase" | "purchase_return";
  amount: number;
}

export interface EditPlan {
  deletedLineIds: string[];
  changedLines: Array<{ id: string; quantity: number; free_qty: number }>;
  totalCost: number;
  amountPaid: number;
  /** The return row's value; the row is written only when it has items. */
  returnTotal: number;
  returnItems: ReturnItemPlan[];
  ledger: LedgerPlan[];
  batches: BatchPlan[];
  money: MoneyPlan | null;
  /** A new reminder's days, when the edit leaves a purchase that owed nothing owing. */
  reminder: { due_on: string; remind_on: string } | null;
}

export interface EditInput {
  purchase: PurchaseRow;
  lines: readonly PurchasedLine[];
  items: readonly EditItem[];
  stock: StockLeft;
  returnId: string;
  withAccount: boolean;
  hasLiveReminder: boolean;
  now?: Date;
}

/** The edit's rows, or a `VALIDATION_ERROR` naming the first thing wrong. */
export function planEdit(a: EditInput): EditPlan {
  if (a.items.length === 0) throw validation("No items to edit");
  const byId = new Map(a.lines.map((l) => [l.id, l]));
  const seen = new Set<string>();
  for (const it of a.items) {
    if (seen.has(it.purchased_item_id)) throw validation("A purchased item is listed more than once");
    seen.add(it.purchased_item_id);
    if (!byId.has(it.purchased_item_id)) throw validation(`purchased_item ${it.purchased_item_id} not found`);
  }
  for (const it of a.items) {
    const l = byId.get(it.purchased_item_id)!;
    const have = StockLeftOf.of(a.stock, l);
    if (it.should_delete) {
      if (have < l.quantity) throw validation(`Insufficient stock to delete item ${lineLabel(l)} (need to remove ${l.quantity} units, have ${have})`);
      continue;
    }
    const qty = Number(it.new_qty);
    if (!(qty > 0)) throw validation(`${lineLabel(l)} must be greater than 0 for purchased_item, try deleting the item instead`);
    const free = it.new_free_qty ?? l.free_qty;
    if (!(free >= 0 && free <= qty)) throw validation("Free quantity must be between 0 and the quantity");
    if (qty < l.quantity && have < l.quantity - qty) {
      throw validation(`Insufficient stock to reduce item ${l.id} (need ${l.quantity - qty}, have ${have})`);
    }
  }

  const plan: EditPlan = {
    deletedLineIds: [], changedLines: [], totalCost: 0, amountPaid: 0, returnTotal: 0,
    returnItems: [], ledger: [], batches: [], money: null, reminder: null,
  };
  let added = 0;
  let returned = 0;
  const edited = new Map(a.items.map((it) => [it.purchased_item_id, it]));
  for (const l of a.lines) {
    const it = edited.get(l.id);
    if (!it) {
      plan.totalCost += l.cost_price * (l.quantity - l.free_qty);
      continue;
    }
    if (it.should_delete) {
      plan.deletedLineIds.push(l.id);
      plan.ledger.push({ item_id: l.inventory_id, option_id: l.option_id, delta: -l.quantity, reason: "reversal", ref_type: "purchase_returns", ref_id: a.returnId });
      const paidUnits = l.quantity - l.free_qty;
      if (paidUnits > 0) plan.returnItems.push({ purchase_item_id: l.id, item_id: l.inventory_id, option_id: l.option_id, qty: paidUnits, unit_cost: l.cost_price });
      returned += l.cost_price * paidUnits;
      continue;
    }
    const qty = Number(it.new_qty);
    const free = it.new_free_qty ?? l.free_qty;
    const dq = qty - l.quantity;
    const dPaid = dq - (free - l.free_qty);
    plan.changedLines.push({ id: l.id, quantity: qty, free_qty: free });
    plan.totalCost += l.cost_price * (qty - free);
    if (dq > 0) {
      plan.ledger.push({ item_id: l.inventory_id, option_id: l.option_id, delta: dq, reason: "purchase", ref_type: "purchases", ref_id: a.purchase.id });
      plan.batches.push({ item_id: l.inventory_id, option_id: l.option_id, qty: dq, cost: dPaid > 0 ? (dPaid * l.cost_price) / dq : 0, ledgerIndex: plan.ledger.length - 1 });
      added += l.cost_price * Math.max(0, dPaid);
    } else if (dq < 0) {
      const toReturn = dPaid < 0;
      plan.ledger.push({
        item_id: l.inventory_id, option_id: l.option_id, delta: dq, reason: "reversal",
        ref_type: toReturn ? "purchase_returns" : "purchases", ref_id: toReturn ? a.returnId : a.purchase.id,
      });
      if (toReturn) {
        plan.returnItems.push({ purchase_item_id: l.id, item_id: l.inventory_id, option_id: l.option_id, qty: -dPaid, unit_cost: l.cost_price });
        returned += l.cost_price * -dPaid;
      }
    }
  }
  plan.totalCost = roundMoney(plan.totalCost);
  plan.returnTotal = roundMoney(returned);
  const oldPaid = a.purchase.amount_paid;
  const net = roundMoney(added - returned);
  plan.amountPaid = oldPaid;
  if (a.withAccount && net > 0) {
    plan.amountPaid = roundMoney(oldPaid + net);
    plan.money = { type: "purchase", amount: net };
  } else if (a.withAccount && net < 0) {
    const back = refundCap(-net, oldPaid);
    plan.amountPaid = roundMoney(oldPaid - back);
    if (back > 0) plan.money = { type: "purchase_return", amount: back };
  }
  const owedBefore = roundMoney(a.purchase.total_cost - oldPaid);
  const owedAfter = roundMoney(plan.totalCost - plan.amountPaid);
  if (owedBefore <= 0 && !a.hasLiveReminder && owedAfter > 0) {
    const due = Reminders.dueOn(null, owedAfter, a.now);
    if (due) plan.reminder = { due_on: due, remind_on: Reminders.remindOn(due) };
  }
  return plan;
}

/** Money back is never more than was paid for the purchase. */
export function refundCap(value: number, paid: number): number {
  return roundMoney(Math.max(0, Math.min(value, Math.max(0, paid))));
}

export interface DeletePlan {
  returnTotal: number;
  returnItems: ReturnItemPlan[];
  ledger: LedgerPlan[];
  money: MoneyPlan | null;
}

export function planDelete(a: { purchase: PurchaseRow; lines: readonly PurchasedLine[]; stock: StockLeft; returnId: string; withAccount: boolean }): DeletePlan {
  for (const l of a.lines) {
    const have = StockLeftOf.of(a.stock, l);
    if (have < l.quantity) throw validation(`Insufficient stock to return item ${lineLabel(l)} (need ${l.quantity}, have ${have})`);
  }
  const plan: DeletePlan = { returnTotal: 0, returnItems: [], ledger: [], money: null };
  let total = 0;
  for (const l of a.lines) {
    const paidUnits = l.quantity - l.free_qty;
    if (paidUnits > 0) plan.returnItems.push({ purchase_item_id: l.id, item_id: l.inventory_id, option_id: l.option_id, qty: paidUnits, unit_cost: l.cost_price });
    total += l.cost_price * paidUnits;
    plan.ledger.push({ item_id: l.inventory_id, option_id: l.option_id, delta: -l.quantity, reason: "reversal", ref_type: "purchase_returns", ref_id: a.returnId });
  }
  plan.returnTotal = roundMoney(total);
  const back = a.withAccount ? refundCap(plan.returnTotal, a.purchase.amount_paid) : 0;
  if (back > 0) plan.money = { type: "purchase_return", amount: back };
  return plan;
}

/** The amount a payment records, or the reason it is refused. */
export function planPayment(purchase: Pick<PurchaseRow, "total_cost" | "amount_paid">, amount: number): { amount: number; newPaid: number } {
  const owed = Math.max(0, roundMoney(purchase.total_cost - purchase.amount_paid));
  if (owed <= 0) throw validation("This purchase is already fully paid");
  if (!(Number.isFinite(amount) && amount > 0)) throw validation(PURCHASE_EDIT_TEXTS.badAmount);
  if (amount > owed + PAY_SLACK) throw validation(`Amount is more than the ${Helpers.currencyFormat(owed)} owed`);
  const paid = Math.min(roundMoney(amount), owed);
  return { amount: paid, newPaid: roundMoney(purchase.amount_paid + paid) };
}
