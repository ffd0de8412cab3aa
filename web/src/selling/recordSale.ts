// Recording a paid cart on the till's own database, online or not. Page thread only; stateless. The
// checks read before the write transaction (the checkout submits one sale at a time); the rows are
// written in one transaction of the write path, whose commit signals the push and the screens.
import { AppError } from "../api/errors";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";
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
  owingCapText,
  type CostBatch,
} from "./recordRules";
import { SaleWriters, type SaleRow } from "./recordWriters";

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

async function checkStock(db: HostDbAdapter, r: SaleRequest): Promise<void> {
  for (const line of r.p_sold_items) {
    const rows = await db.query(
      "SELECT quantity FROM stock_balance_lc WHERE shop_id = ? AND item_id = ? AND location_id = ? AND option_id IS ? LIMIT 1",
      [r.p_shop_id, line.p_item_id, r.p_location_id, line.p_option_id ?? null],
    );
    const balance = num(rows[0]?.quantity);
    if (balance >= num(line.p_quantity)) continue;
    const item = await db.query("SELECT name FROM inventory WHERE id = ? LIMIT 1", [line.p_item_id]);
    throw new AppError(insufficientStockText(item[0]?.name as string | undefined, balance), "INSUFFICIENT_STOCK");
  }
}

async function heldNotices(db: HostDbAdapter, r: SaleRequest, now: Date): Promise<string[]> {
  const loc = await db.query("SELECT is_public FROM shop_locations WHERE id = ? LIMIT 1", [r.p_location_id]);
  if (num(loc[0]?.is_public) !== 1) return [];
  const since = new Date(now.getTime() - HELD_STOCK_HOLD_MINUTES * 60_000).toISOString();
  const notices: string[] = [];
  for (const line of r.p_sold_items) {
    const option = line.p_option_id ?? null;
    const holds = await db.query(
      `SELECT qty, frees_at FROM held_stock WHERE shop_id = ? AND item_id = ? AND option_id IS ?
         AND qty > 0 AND deleted_at IS NULL AND updated_at > ? ORDER BY updated_at DESC LIMIT 1`,
      [r.p_shop_id, line.p_item_id, option, since],
    );
    const hold = holds[0];
    if (!hold) continue;
    const stock = await db.query(
      `SELECT COALESCE(SUM(CASE WHEN b.quantity > 0 THEN b.quantity ELSE 0 END), 0) AS qty
         FROM stock_balance_lc b JOIN shop_locations l ON l.id = b.location_id
        WHERE b.shop_id = ? AND b.item_id = ? AND b.option_id IS ?
          AND l.shop_id = b.shop_id AND l.is_public = 1 AND l.is_archived = 0 AND l.deleted_at IS NULL`,
      [r.p_shop_id, line.p_item_id, option],
    );
    const taken = heldUnitsTaken(num(line.p_quantity), num(hold.qty), num(stock[0]?.qty));
    if (taken <= 0) continue;
    const item = await db.query("SELECT name FROM inventory WHERE id = ? LIMIT 1", [line.p_item_id]);
    notices.push(heldNoticeText(taken, item[0]?.name as string | undefined, hold.frees_at as string | null));
  }
  return notices;
}

function newDebt(r: SaleRequest): number {
  return Math.max(0, roundMoney(num(r.p_subtotal) + num(r.p_tax_amount) - num(r.p_discount) - num(r.p_deposit_amount)));
}

async function checkOwingCap(db: HostDbAdapter, r: SaleRequest): Promise<void> {
  if (!r.p_customer_id) return;
  const rows = await db.query("SELECT owing_cap, name FROM customers WHERE id = ? AND deleted_at IS NULL LIMIT 1", [r.p_customer_id]);
  const customer = rows[0];
  if (!customer || customer.owing_cap === null || customer.owing_cap === undefined) return;
  const adds = newDebt(r);
  if (adds === 0) return;
  const owed = await db.query(
    `SELECT COALESCE(SUM(amount_due), 0) AS owed FROM sales
      WHERE shop_id = ? AND customer_id = ? AND deleted_at IS NULL AND amount_due > 0`,
    [r.p_shop_id, r.p_customer_id],
  );
  const outstanding = roundMoney(num(owed[0]?.owed));
  if (roundMoney(outstanding + adds) > num(customer.owing_cap)) {
    throw new AppError(owingCapText(String(customer.name), customer.owing_cap, outstanding, adds), "OWING_CAP_EXCEEDED");
  }
}

async function customerOf(db: HostDbAdapter, r: SaleRequest): Promise<string> {
  if (r.p_customer_id) return r.p_customer_id;
  const rows = await db.query("SELECT id FROM customers WHERE shop_id = ? AND is_default = 1 AND deleted_at IS NULL LIMIT 1", [r.p_shop_id]);
  const id = rows[0]?.id;
  if (typeof id !== "string" || id === "") throw new AppError("Default customer not found", "DB_ERROR");
  return id;
}

async function costOfLine(db: HostDbAdapter, r: SaleRequest, line: SoldLineRequest): Promise<number> {
  const units = num(line.p_quantity) - num(line.p_free_qty);
  if (units <= 0) return 0;
  const option = line.p_option_id ?? null;
  // Exactly the line's variant: an item-level line never draws from a variant's batches.
  const batches = (await db.query(
    `SELECT cost, qty_remaining FROM stock_batches_effective
      WHERE shop_id = ? AND item_id = ? AND location_id = ? AND option_id IS ? AND deleted_at IS NULL AND qty_remaining > 0
      ORDER BY (expiry_date IS NULL), expiry_date, created_at, id`,
    [r.p_shop_id, line.p_item_id, r.p_location_id, option],
  )) as unknown as CostBatch[];
  let covered = 0;
  for (const b of batches) covered += num(b.qty_remaining);
  const needsBase = covered < units || batches.some((b) => b.cost === null);
  let base = 0;
  if (needsBase) {
    const rows = await db.query(
      `SELECT cost_price FROM item_pricing WHERE item_id = ? AND is_base = 1 AND deleted_at IS NULL
         AND (? IS NULL OR option_id = ?) ORDER BY (option_id IS NOT NULL) LIMIT 1`,
      [line.p_item_id, option, option],
    );
    base = num(rows[0]?.cost_price);
  }
  return costOfPaidUnits(units, batches, base);
}

async function record(r: SaleRequest, seams: RecordSeams): Promise<SaleRecorded> {
  const store = SQLite.getLocalStore();
  const db = store.db;
  const sellerId = EnsureLocalArgsRepo.ensureId(r.p_user_id);
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "sales", action: "CREATE", shopId: r.p_shop_id, userId: sellerId }, db);
  await checkStock(db, r);
  const now = seams.now();
  const notices = await heldNotices(db, r, now);
  await checkOwingCap(db, r);

  const shopId = r.p_shop_id;
  const customerId = await customerOf(db, r);
  const saleId = seams.newId();
  const receiptNo = seams.receiptNo(now);
  const occurredAt = now.toISOString();
  const lines: SaleRow[] = [];
  const moves: SaleRow[] = [];
  const priced: { lineTotal: number; costTotal: number }[] = [];
  for (const line of r.p_sold_items) {
    const cost = await costOfLine(db, r, line);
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

  await store.transaction(async (w) => {
    await SaleWriters.createSale(w, sale);
    await SaleWriters.createSoldItems(w, shopId, lines);
    await SaleWriters.writeStockMovements(w, shopId, moves);
    if (payments.length > 0) await SaleWriters.createTransactions(w, shopId, payments);
    if (dueOn) {
      await SaleWriters.createReminder(w, {
        id: seams.newId(), shop_id: shopId, sale_id: saleId, purchase_id: null, type: "sale", due_on: dueOn,
        remind_on: Reminders.remindOn(dueOn),
      });
    }
  });
  return { sale_id: saleId, receipt_no: receiptNo, heldNotices: notices };
}

export const SalesMutationsRepo = {
  async add(request: SaleRequest, seams: RecordSeams = DEFAULT_SEAMS): Promise<SaleRecorded> {
    try {
      return await record(request, seams);
    } catch (e) {
      if (e instanceof AppError) throw e;
      log.error("Error submitting sale", e);
      const message = e instanceof Error ? e.message : String(e);
      throw new AppError(`Error submitting sale: ${message}`, "DB_ERROR", e);
    }
  },
};
