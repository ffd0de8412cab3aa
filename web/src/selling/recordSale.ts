// Recording a paid cart on the till's own database, online or not. Page thread only; the one state is
// the read ahead (`recordAhead.ts`). The checks read in one query, ahead while the pay sheet is open or
// just before the write (the checkout submits one sale at a time); the rows are written in one
// transaction of the write path, which first asks that query again and commits only when its answer
// is unchanged, and whose commit signals the push and the screens.
import { AppError, failedBecause } from "../api/errors";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { SQLite } from "../db/registry";
import { log } from "../log";
import { roundMoney } from "./money";
import { saleProfit } from "./taxAndTotals";
import {
  HELD_STOCK_HOLD_MINUTES,
  Reminders,
  costOfPaidUnits,
  heldNoticeText,
  heldUnitsTaken,
  insufficientStockText,
  makeReceiptNo,
  overpaidSaleText,
  owingCapText,
} from "./recordRules";
import { factsChanged, factsGuards, readSaleFacts, type FactsScope, type LineFacts, type SaleFacts } from "./recordFacts";
import { SaleFactsAhead } from "./recordAhead";
import { SaleWriters, type SaleRow } from "./recordWriters";
import { SaleMarks } from "./saleMarks";

export interface SalePayment {
  methodId: string;
  methodTypeId: string;
  amount: number;
}

export interface SoldLineRequest {
  p_item_id: string;
  p_option_id?: string | null;
  p_quantity: number;
  p_free_qty?: number | null;
  p_total_price: number;
  p_tax_rate?: number | null;
  p_tax_mode_used?: string | null;
  p_pricing_id?: string | null;
  p_pricing_name?: string | null;
  p_pricing_multiplier?: number | null;
  p_line_note?: string | null;
}

export interface SaleRequest {
  p_shop_id: string;
  p_user_id: string | null | undefined;
  p_customer_id?: string | null;
  p_location_id: string;
  p_subtotal: number;
  p_discount: number;
  p_tax_amount: number;
  p_deposit_amount: number;
  p_payments: readonly SalePayment[];
  p_due_on?: string | null;
  p_sold_items: readonly SoldLineRequest[];
}

export interface SaleRecorded {
  sale_id: string;
  receipt_no: string;
  heldNotices: string[];
}

/** Where recording gets its time, ids and receipt numbers; tests pin them. */
export interface RecordSeams {
  now(): Date;
  newId(): string;
  receiptNo(now: Date): string;
}

const DEFAULT_SEAMS: RecordSeams = {
  now: () => new Date(),
  newId: () => crypto.randomUUID(),
  receiptNo: (now) => makeReceiptNo("SAL", now),
};

const num = (v: unknown) => Number(v ?? 0) || 0;

function checkStock(r: SaleRequest, facts: SaleFacts): void {
  r.p_sold_items.forEach((line, i) => {
    const { balance, name } = facts.lines[i]!;
    if (balance < num(line.p_quantity)) throw new AppError(insufficientStockText(name, balance), "INSUFFICIENT_STOCK");
  });
}

/** Units of the sale that come out of stock online buyers hold, told to the seller; never a refusal. */
function heldNotices(r: SaleRequest, facts: SaleFacts): string[] {
  if (!facts.isPublic) return [];
  const notices: string[] = [];
  for (const [i, line] of r.p_sold_items.entries()) {
    const { hold, publicStock, name } = facts.lines[i]!;
    if (!hold) continue;
    const taken = heldUnitsTaken(num(line.p_quantity), hold.qty, publicStock);
    if (taken > 0) notices.push(heldNoticeText(taken, name, hold.freesAt));
  }
  return notices;
}

/**
 * The deposit is what the shop keeps and change is what it handed back, so neither the deposit nor the
 * payments may come to more than the sale's total: such a sale would owe the customer money.
 */
function checkPaidWithinTotal(r: SaleRequest): void {
  const total = roundMoney(num(r.p_subtotal) + num(r.p_tax_amount) - num(r.p_discount));
  const paid = Math.max(roundMoney(num(r.p_deposit_amount)), roundMoney(r.p_payments.reduce((n, p) => n + num(p.amount), 0)));
  if (paid > total) throw new AppError(overpaidSaleText(paid, total), "PAYMENT_OVER_TOTAL");
}

function newDebt(r: SaleRequest): number {
  return Math.max(0, roundMoney(num(r.p_subtotal) + num(r.p_tax_amount) - num(r.p_discount) - num(r.p_deposit_amount)));
}

function checkOwingCap(r: SaleRequest, facts: SaleFacts): void {
  const customer = facts.customer;
  if (!customer || customer.owing_cap === null || customer.owing_cap === undefined) return;
  const adds = newDebt(r);
  if (adds === 0) return;
  if (roundMoney(customer.outstanding + adds) > num(customer.owing_cap)) {
    throw new AppError(owingCapText(customer.name, customer.owing_cap, customer.outstanding, adds), "OWING_CAP_EXCEEDED");
  }
}

function costOfLine(line: SoldLineRequest, facts: LineFacts): number {
  const units = num(line.p_quantity) - num(line.p_free_qty);
  return units > 0 ? costOfPaidUnits(units, facts.batches, facts.baseCost) : 0;
}

function factsScope(r: SaleRequest, sellerId: string, now: Date): FactsScope {
  return {
    shopId: r.p_shop_id, locationId: r.p_location_id, sellerId, customerId: r.p_customer_id || null,
    holdsSince: new Date(now.getTime() - HELD_STOCK_HOLD_MINUTES * 60_000).toISOString(),
    keys: r.p_sold_items.map((l) => ({ item: l.p_item_id, option: l.p_option_id ?? null })),
  };
}

/** Every row of the sale, checked and costed against `facts`; new ids and a new receipt number each time. */
function saleRows(r: SaleRequest, sellerId: string, facts: SaleFacts, seams: RecordSeams, now: Date) {
  checkStock(r, facts);
  const notices = heldNotices(r, facts);
  checkOwingCap(r, facts);
  const customerId = r.p_customer_id || facts.walkIn;
  if (!customerId) throw new AppError("Default customer not found", "DB_ERROR");

  const shopId = r.p_shop_id;
  const saleId = seams.newId();
  const receiptNo = seams.receiptNo(now);
  const occurredAt = now.toISOString();
  const lines: SaleRow[] = [];
  const moves: SaleRow[] = [];
  const priced: { lineTotal: number; costTotal: number }[] = [];
  for (const [i, line] of r.p_sold_items.entries()) {
    const cost = costOfLine(line, facts.lines[i]!);
    const total = num(line.p_total_price);
    priced.push({ lineTotal: total, costTotal: cost });
    const soldItemId = seams.newId();
    lines.push({
      id: soldItemId, sales_id: saleId, item_id: line.p_item_id ?? "", option_id: line.p_option_id ?? null,
      quantity: num(line.p_quantity), free_qty: num(line.p_free_qty), total_price: total,
      total_profit: roundMoney(total - cost), tax_rate: num(line.p_tax_rate),
      // Without a mode the column keeps the schema's default.
      ...(line.p_tax_mode_used ? { tax_mode_used: line.p_tax_mode_used } : {}),
      shop_id: shopId, created_by: sellerId, updated_by: sellerId, pricing_id: line.p_pricing_id ?? null,
      pricing_name: line.p_pricing_name ?? null, pricing_multiplier: line.p_pricing_multiplier ?? null,
      line_note: line.p_line_note ?? null,
    });
    moves.push({
      id: seams.newId(), shop_id: shopId, item_id: line.p_item_id ?? "", option_id: line.p_option_id ?? null,
      location_id: r.p_location_id, delta: -num(line.p_quantity), reason: "sale", ref_type: "sales", ref_id: saleId,
      sold_item_id: soldItemId, created_by: sellerId, occurred_at: occurredAt,
    });
  }
  const sale: SaleRow = {
    id: saleId, shop_id: shopId, customer_id: customerId, quantity: r.p_sold_items.length, total_price: num(r.p_subtotal),
    profit: saleProfit(priced, num(r.p_discount)), tax_amount: num(r.p_tax_amount), deposit: num(r.p_deposit_amount),
    discount: num(r.p_discount), sold_by: sellerId, updated_by: sellerId, sales_location_id: r.p_location_id,
    receipt_no: receiptNo,
  };
  const payments: SaleRow[] = r.p_payments.map((p) => ({
    id: seams.newId(), shop_id: shopId, amount: num(p.amount), type: "sale", payment_method_id: p.methodId,
    payment_method_type_id: p.methodTypeId, sales_id: saleId, expense_id: null, purchase_id: null,
    note: `Sales order ${receiptNo}`, created_by: sellerId,
  }));
  const owed = num(r.p_subtotal) + num(r.p_tax_amount) - num(r.p_discount) - num(r.p_deposit_amount);
  const dueOn = Reminders.dueOn(r.p_due_on, owed, now);
  const reminder: SaleRow | null = dueOn
    ? { id: seams.newId(), shop_id: shopId, sale_id: saleId, purchase_id: null, type: "sale", due_on: dueOn, remind_on: Reminders.remindOn(dueOn) }
    : null;
  return { sale, lines, moves, payments, reminder, recorded: { sale_id: saleId, receipt_no: receiptNo, heldNotices: notices } };
}

// A guard refuses the write only when the facts moved between the read and the write; each refusal
// reads them again. Three refusals in a row mean the data keeps changing under the sale.
const ATTEMPTS = 3;

async function record(r: SaleRequest, seams: RecordSeams): Promise<SaleRecorded> {
  const store = SQLite.getLocalStore();
  const sellerId = EnsureLocalArgsRepo.ensureId(r.p_user_id);
  checkPaidWithinTotal(r);
  let ahead = SaleFactsAhead.take(factsScope(r, sellerId, seams.now()));
  for (let attempt = 1; ; attempt++) {
    const now = seams.now();
    const scope = factsScope(r, sellerId, now);
    // A read ahead that failed is no answer: read now, as without one.
    const read = (ahead && (await ahead.catch(() => null))) || (await readSaleFacts(store.db, scope));
    ahead = null;
    SaleMarks.mark("facts");
    const rows = saleRows(r, sellerId, read.facts, seams, now);
    const shopId = r.p_shop_id;
    SaleMarks.mark("rows");
    try {
      await store.transaction(async (w) => {
        for (const g of factsGuards(scope, read.texts)) await w.check(g.sql, g.values);
        await SaleWriters.createSale(w, rows.sale);
        await SaleWriters.createSoldItems(w, shopId, rows.lines);
        await SaleWriters.writeStockMovements(w, shopId, rows.moves);
        if (rows.payments.length > 0) await SaleWriters.createTransactions(w, shopId, rows.payments);
        if (rows.reminder) await SaleWriters.createReminder(w, rows.reminder);
      });
      return rows.recorded;
    } catch (e) {
      if (!factsChanged(e)) throw e;
      if (attempt === ATTEMPTS) throw new Error("the stock, prices or balances it was checked against kept changing; try again");
    }
  }
}

/** Reads a sale's facts ahead of its recording (the pay sheet is open); a read that fails is forgotten. */
function prepare(r: SaleRequest, seams: RecordSeams): Promise<void> {
  const sellerId = r.p_user_id;
  if (!sellerId) return Promise.resolve();
  const scope = factsScope(r, sellerId, seams.now());
  const read = readSaleFacts(SQLite.getLocalStore().db, scope);
  SaleFactsAhead.hold(scope, read);
  return read.then(
    () => {},
    () => {},
  );
}

export const SalesMutationsRepo = {
  /**
   * Starts reading what recording `request` will check, so that `add` for the same shop, location,
   * seller, customer and lines finds it read; resolves when the read is done, whatever its outcome.
   */
  prepare(request: SaleRequest, seams: RecordSeams = DEFAULT_SEAMS): Promise<void> {
    return prepare(request, seams);
  },
  async add(request: SaleRequest, seams: RecordSeams = DEFAULT_SEAMS): Promise<SaleRecorded> {
    try {
      return await record(request, seams);
    } catch (e) {
      if (e instanceof AppError) throw e;
      log.error("Error submitting sale", e);
      throw failedBecause("Error submitting sale", "DB_ERROR", e);
    }
  },
};
