// The preview of an edit to a recorded sale: new line totals at the price each unit was sold for, the
// discount shrunk with the subtotal, the tax worked again. Pure.
import { roundMoney } from "./money";
import { calcExclusiveTax } from "./taxAndTotals";

export interface EditedLine {
  quantity: number;
  freeQty: number;
  totalPrice: number;
  totalProfit: number;
  taxRate: number;
  taxMode: string;
  newQty: number;
  newFreeQty: number;
  deleted: boolean;
}

export interface EditedLineResult extends EditedLine {
  unitPrice: number;
  newTotalPrice: number;
  newTotalProfit: number;
  /** Paid units coming back from the customer. */
  paidReturned: number;
}

export interface StoredSaleTotals {
  subtotal: number;
  discount: number;
  tax: number;
  profit: number;
}

export interface EditedSale {
  lines: EditedLineResult[];
  subtotal: number;
  discount: number;
  tax: number;
  grandTotal: number;
  profit: number;
  changed: boolean;
}

export function calcEditedSale(lines: readonly EditedLine[], stored: StoredSaleTotals): EditedSale {
  let changed = false;
  const results = lines.map((line): EditedLineResult => {
    const paid = line.quantity - line.freeQty;
    const unitPrice = paid > 0 ? line.totalPrice / paid : 0;
    const unitProfit = paid > 0 ? line.totalProfit / paid : 0;
    if (line.deleted) {
      changed = true;
      return { ...line, unitPrice, newTotalPrice: 0, newTotalProfit: 0, paidReturned: Math.max(paid, 0) };
    }
    // More free units than units would charge the customer a negative amount.
    const newPaid = Math.max(0, line.newQty - line.newFreeQty);
    if (line.newQty === line.quantity && line.newFreeQty === line.freeQty) {
      return { ...line, unitPrice, newTotalPrice: line.totalPrice, newTotalProfit: line.totalProfit, paidReturned: 0 };
    }
    changed = true;
    return {
      ...line,
      unitPrice,
      newTotalPrice: roundMoney(unitPrice * newPaid),
      newTotalProfit: roundMoney(unitProfit * newPaid),
      paidReturned: Math.max(paid - newPaid, 0),
    };
  });

  if (!changed) {
    const { subtotal, discount, tax, profit } = stored;
    return { lines: results, subtotal, discount, tax, profit, grandTotal: roundMoney(subtotal - discount + tax), changed };
  }

  const subtotal = roundMoney(results.reduce((sum, line) => sum + line.newTotalPrice, 0));
  const oldSubtotal = lines.reduce((sum, line) => sum + line.totalPrice, 0);
  // Without an old subtotal there is nothing to scale the discount by: it goes.
  const scaled = oldSubtotal > 0 ? (stored.discount * subtotal) / oldSubtotal : 0;
  const discount = roundMoney(Math.min(Math.max(Math.min(stored.discount, scaled), 0), Math.max(subtotal, 0)));
  const tax = calcExclusiveTax(
    results.map((line) => ({ lineTotal: line.newTotalPrice, taxRate: line.taxRate, taxMode: line.taxMode })),
    subtotal,
    discount,
  );
  const profit = roundMoney(results.reduce((sum, line) => sum + line.newTotalProfit, 0) - discount);
  return { lines: results, subtotal, discount, tax, profit, grandTotal: roundMoney(subtotal - discount + tax), changed };
}

/** A sold line as stored (`sold_items`). */
export interface SoldLineRow {
  id: string;
  quantity: number;
  free_qty?: number | null;
  total_price: number;
  total_profit?: number | null;
  tax_rate?: number | null;
  tax_mode_used?: string | null;
}

/** What the person changed on one line; anything missing keeps the stored value. */
export interface LineEdit {
  qty?: number | null;
  freeQty?: number | null;
  shouldDelete?: boolean | null;
}

/** The sale as stored (`sales`). */
export interface SaleRow {
  total_price?: number | null;
  discount?: number | null;
  tax_amount?: number | null;
  profit?: number | null;
}

function result(
  soldLines: readonly SoldLineRow[],
  edits: Readonly<Record<string, LineEdit | undefined>>,
  sale: SaleRow,
): EditedSale {
  const lines = soldLines.map((row): EditedLine => {
    const edit = edits[row.id] ?? {};
    const freeQty = row.free_qty ?? 0;
    return {
      quantity: row.quantity,
      freeQty,
      totalPrice: row.total_price,
      totalProfit: row.total_profit ?? 0,
      taxRate: row.tax_rate ?? 0,
      taxMode: row.tax_mode_used ?? "",
      newQty: edit.qty ?? row.quantity,
      newFreeQty: edit.freeQty ?? freeQty,
      deleted: Boolean(edit.shouldDelete),
    };
  });
  return calcEditedSale(lines, {
    subtotal: sale.total_price ?? 0,
    discount: sale.discount ?? 0,
    tax: sale.tax_amount ?? 0,
    profit: sale.profit ?? 0,
  });
}

/** The most a line can go up to: what was sold plus what is left on the shelf. */
function maxQty(line: SoldLineRow, stockLeft: number): number {
  return line.quantity + Math.max(0, stockLeft);
}

/** Free units when a line changes to a new quantity: a reduction takes the free units back first. */
function freeFor(line: SoldLineRow, newQty: number): number {
  const free = line.free_qty ?? 0;
  return Math.min(newQty, Math.max(0, free - Math.max(0, line.quantity - newQty)));
}

function unitPrice(line: SoldLineRow): number {
  const paid = line.quantity - (line.free_qty ?? 0);
  return paid > 0 ? line.total_price / paid : 0;
}

export const SaleEditCalc = { result, maxQty, freeFor, unitPrice };
