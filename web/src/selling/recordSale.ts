// Recording a paid cart on the till's own database, online or not. Page thread only; stateless. The
// checks read before the write transaction (the checkout submits one sale at a time); the rows are
// written in one transaction of the write path, whose commit signals the push and the screens.
import { AppError } from "../api/errors";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";
import type { Row } from "../native/bridge";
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

/** What the checks and the costing need to know of one line. */
interface LineFacts {
  balance: number;
  name: string | null;
  baseCost: number;
  batches: CostBatch[];
}

interface SaleFacts {
  lines: LineFacts[];
  isPublic: boolean;
  walkIn: string | null;
  customer: { name: string; owing_cap: unknown; outstanding: number } | null;
}

// Per line, in cart order: the stock on hand at the key, the item's name and its base cost (of the
// variant when the line has one; an item-level price first otherwise); on every row, whether the
// location is public and the shop's walk-in customer.
const LINES_SQL = `SELECT CAST(j.key AS INTEGER) AS i,
    (SELECT is_public FROM shop_locations WHERE id = ? LIMIT 1) AS is_public,
    (SELECT id FROM customers WHERE shop_id = ? AND is_default = 1 AND deleted_at IS NULL LIMIT 1) AS walk_in,
    (SELECT b.quantity FROM stock_balance_lc b WHERE b.shop_id = ? AND b.item_id = json_extract(j.value, '$.item')
       AND b.location_id = ? AND b.option_id IS json_extract(j.value, '$.option') LIMIT 1) AS balance,
    (SELECT name FROM inventory WHERE id = json_extract(j.value, '$.item') LIMIT 1) AS name,
    (SELECT p.cost_price FROM item_pricing p WHERE p.item_id = json_extract(j.value, '$.item') AND p.is_base = 1
       AND p.deleted_at IS NULL AND (json_extract(j.value, '$.option') IS NULL OR p.option_id = json_extract(j.value, '$.option'))
       ORDER BY (p.option_id IS NOT NULL) LIMIT 1) AS base_cost
  FROM json_each(?) j ORDER BY i`;

// Every line's batches in one query, one branch per line so that the view's running totals are worked
// out for that key alone. Exactly the line's variant: an item-level line never draws from a
// variant's batches.
function batchesSql(first: number, lines: number): string {
  const branch = (i: number) =>
    `SELECT ${first + i} AS i, cost, qty_remaining, expiry_date IS NULL AS undated, expiry_date, created_at, id FROM stock_batches_effective
      WHERE shop_id = ? AND item_id = ? AND location_id = ? AND option_id IS ? AND deleted_at IS NULL AND qty_remaining > 0`;
  return Array.from({ length: lines }, (_, i) => branch(i)).join(" UNION ALL ") + " ORDER BY i, undated, expiry_date, created_at, id";
}

// SQLite takes at most 500 branches in one compound query; a long cart is asked in parts.
const BATCH_BRANCHES = 200;

async function readBatches(db: HostDbAdapter, r: SaleRequest, keys: readonly { item: string; option: string | null }[]): Promise<Row[]> {
  const parts: Promise<Row[]>[] = [];
  for (let first = 0; first < keys.length; first += BATCH_BRANCHES) {
    const part = keys.slice(first, first + BATCH_BRANCHES);
    parts.push(db.query(batchesSql(first, part.length), part.flatMap((k) => [r.p_shop_id, k.item, r.p_location_id, k.option])));
  }
  return (await Promise.all(parts)).flat();
}

const CUSTOMER_SQL = `SELECT c.owing_cap, c.name,
    (SELECT COALESCE(SUM(s.amount_due), 0) FROM sales s
      WHERE s.shop_id = ? AND s.customer_id = c.id AND s.deleted_at IS NULL AND s.amount_due > 0) AS outstanding
  FROM customers c WHERE c.id = ? AND c.deleted_at IS NULL LIMIT 1`;

/**
 * The seller's right and everything the checks and costing read, asked side by side: the till's
 * database answers reads on several connections at once, and a sale waits on the slowest alone.
 * The permission's refusal comes first whatever else failed.
 */
async function readFacts(db: HostDbAdapter, r: SaleRequest, sellerId: string): Promise<SaleFacts> {
  const shop = r.p_shop_id;
  const keys = r.p_sold_items.map((l) => ({ item: l.p_item_id, option: l.p_option_id ?? null }));
  const [allowed, lines, batches, customer] = await Promise.allSettled([
    EnsureLocalArgsRepo.ensurePermissions({ resource: "sales", action: "CREATE", shopId: shop, userId: sellerId }, db),
    // An empty cart still asks for one row, which carries the shop's answers.
    db.query(LINES_SQL, [r.p_location_id, shop, shop, r.p_location_id, JSON.stringify(keys.length > 0 ? keys : [null])]),
    readBatches(db, r, keys),
    r.p_customer_id ? db.query(CUSTOMER_SQL, [shop, r.p_customer_id]) : Promise.resolve([]),
  ]);
  for (const result of [allowed, lines, batches, customer]) if (result.status === "rejected") throw result.reason;
  const ok = <T>(p: PromiseSettledResult<T>) => (p as PromiseFulfilledResult<T>).value;
  const lineRows = ok(lines);
  const batchRows = ok(batches);
  const customerRow = ok(customer)[0];
  const shopRow = lineRows[0];
  return {
    lines: keys.map((_, i) => {
      const row = lineRows[i];
      return {
        balance: num(row?.balance),
        name: (row?.name as string | null | undefined) ?? null,
        baseCost: num(row?.base_cost),
        batches: batchRows.filter((b) => b.i === i) as unknown as CostBatch[],
      };
    }),
    isPublic: num(shopRow?.is_public) === 1,
    walkIn: typeof shopRow?.walk_in === "string" && shopRow.walk_in !== "" ? shopRow.walk_in : null,
    customer: customerRow
      ? { name: String(customerRow.name), owing_cap: customerRow.owing_cap, outstanding: roundMoney(num(customerRow.outstanding)) }
      : null,
  };
}

function checkStock(r: SaleRequest, facts: SaleFacts): void {
  r.p_sold_items.forEach((line, i) => {
    const { balance, name } = facts.lines[i]!;
    if (balance < num(line.p_quantity)) throw new AppError(insufficientStockText(name, balance), "INSUFFICIENT_STOCK");
  });
}

async function heldNotices(db: HostDbAdapter, r: SaleRequest, facts: SaleFacts, now: Date): Promise<string[]> {
  if (!facts.isPublic) return [];
  const since = new Date(now.getTime() - HELD_STOCK_HOLD_MINUTES * 60_000).toISOString();
  const notices: string[] = [];
  for (const [i, line] of r.p_sold_items.entries()) {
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
    if (taken > 0) notices.push(heldNoticeText(taken, facts.lines[i]!.name, hold.frees_at as string | null));
  }
  return notices;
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

async function record(r: SaleRequest, seams: RecordSeams): Promise<SaleRecorded> {
  const store = SQLite.getLocalStore();
  const db = store.db;
  const sellerId = EnsureLocalArgsRepo.ensureId(r.p_user_id);
  const facts = await readFacts(db, r, sellerId);
  checkStock(r, facts);
  const now = seams.now();
  const notices = await heldNotices(db, r, facts, now);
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
