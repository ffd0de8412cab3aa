// Recording a purchase: on the desktop every row (the purchase, its lines, the stock they bring in,
// the money paid and the reminder of what is owed) in one transaction of the write path, so that the
// outbox sends them together; in a browser, one request to the server, which does the same. Page
// thread only; stateless apart from the seams that tests pin.
import { ApiClient } from "../api/client";
import { AppError, failedBecause } from "../api/errors";
import { EnsureBalance } from "../buying/ensureBalance";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import { log } from "../log";
import { roundMoney } from "../selling/money";
import { makeReceiptNo, Reminders } from "../selling/recordRules";
import type { Payload, Writer } from "../sync/localStore";
import { batchUnitCost, purchaseDueOn, type PurchaseParams } from "./purchaseRules";

export interface PurchaseRecorded {
  purchase_id: string;
  invoice_no: string;
}

/** Where recording gets its time, ids and reference numbers; tests pin them. */
export interface PurchaseSeams {
  now(): Date;
  newId(): string;
  refNo(now: Date): string;
}

const DEFAULT_SEAMS: PurchaseSeams = {
  now: () => new Date(),
  newId: () => crypto.randomUUID(),
  refNo: (now) => makeReceiptNo("PUR", now),
};

type Row = Payload & { id: string };

const num = (v: unknown) => Number(v ?? 0) || 0;

/** A chosen expiry day as the ISO time the batch keeps (midnight UTC of that day); a full time stays. */
function expiryTime(v: string | null | undefined): string | null {
  if (!v) return null;
  if (/^\d{4}-\d{2}-\d{2}$/.test(v)) return `${v}T00:00:00.000Z`;
  const t = new Date(v);
  if (!Number.isFinite(t.getTime())) throw new AppError(`Not a date: ${v}`, "MISSING_ARGUMENT");
  return t.toISOString();
}

function validate(p: PurchaseParams): void {
  if (!p.p_shop_id) throw new AppError("No shop", "NO_SHOP_ID");
  if (!p.p_location_id) throw new AppError("No location", "NO_LOCATION_ID");
  for (const i of p.p_items) {
    if (!Number.isFinite(i.cost) || i.cost < 0) throw new AppError("Invalid cost", "INVALID_COST");
    // Free units beyond the line would make its cost, and the purchase's, negative.
    if (!(i.freeQty >= 0 && i.freeQty <= i.quantity)) throw new AppError("Free quantity must be between 0 and the quantity", "VALIDATION_ERROR");
  }
}

async function supplierOf(shopId: string, supplierId: string | null): Promise<{ id: string; name: string }> {
  const db = SQLite.getLocalStore().db;
  const rows = supplierId
    ? await db.query("SELECT id, name FROM suppliers WHERE id = ? AND shop_id = ? AND deleted_at IS NULL LIMIT 1", [supplierId, shopId])
    : await db.query("SELECT id, name FROM suppliers WHERE shop_id = ? AND is_default = 1 AND deleted_at IS NULL ORDER BY created_at LIMIT 1", [shopId]);
  const row = rows[0];
  if (!row) throw new AppError("Supplier not found", "NO_SUPPLIER_ID");
  return { id: String(row.id), name: String(row.name ?? "") };
}

/** Every row of the purchase, with new ids; `userId` bought it and `supplier` sold it. */
export function purchaseRows(p: PurchaseParams, supplier: { id: string; name: string }, userId: string, seams: PurchaseSeams) {
  const now = seams.now();
  const at = now.toISOString();
  const shopId = p.p_shop_id;
  const purchaseId = seams.newId();
  const lines: Row[] = [];
  const moves: Row[] = [];
  const batches: Row[] = [];
  let total = 0;
  for (const i of p.p_items) {
    if (!(num(i.quantity) > 0)) continue;
    const quantity = num(i.quantity);
    const free = num(i.freeQty);
    const ledgerId = seams.newId();
    total += num(i.cost) * (quantity - free);
    moves.push({
      id: ledgerId, shop_id: shopId, item_id: i.productId, option_id: i.optionId ?? null, location_id: p.p_location_id, delta: quantity,
      reason: "purchase", ref_type: "purchases", ref_id: purchaseId, occurred_at: at, updated_at: at, created_by: userId,
    });
    lines.push({
      id: seams.newId(), inventory_id: i.productId, purchase_id: purchaseId, cost_price: num(i.cost), quantity, free_qty: free,
      option_id: i.optionId ?? null, shop_id: shopId, updated_by: userId, created_by: userId,
    });
    batches.push({
      id: seams.newId(), shop_id: shopId, item_id: i.productId, option_id: i.optionId ?? null, location_id: p.p_location_id,
      batch_source: "purchase", qty_initial: quantity, qty_remaining: quantity, cost: batchUnitCost(quantity, free, num(i.cost)),
      expiry_date: expiryTime(i.expiryDate), source_ledger_id: ledgerId, created_by: userId, reason: "Purchase operation",
    });
  }
  const payments: Row[] = p.p_payments
    .filter((x) => num(x.amount) > 0)
    .map((x) => ({
      id: seams.newId(), purchase_id: purchaseId, sales_id: null, expense_id: null, amount: num(x.amount), type: "purchase",
      payment_method_id: x.methodId, payment_method_type_id: x.methodTypeId, note: `Purchase of items from ${supplier.name}`,
      shop_id: shopId, created_by: userId,
    }));
  const invoiceNo = p.p_invoice_no?.trim() || seams.refNo(now);
  const purchase: Row = {
    id: purchaseId, purchased_by: userId, total_cost: roundMoney(total), amount_paid: roundMoney(payments.reduce((n, x) => n + num(x.amount), 0)),
    location_id: p.p_location_id, shop_id: shopId, updated_by: userId, invoice_no: invoiceNo, supplier_id: supplier.id,
  };
  const dueOn = purchaseDueOn(p, now);
  const reminder: Row | null = dueOn
    ? { id: seams.newId(), shop_id: shopId, sale_id: null, purchase_id: purchaseId, type: "purchase", due_on: dueOn, remind_on: Reminders.remindOn(dueOn) }
    : null;
  return { purchase, lines, moves, batches, payments, reminder, recorded: { purchase_id: purchaseId, invoice_no: invoiceNo } };
}

function insertAll(w: Writer, shopId: string, tableName: string, rows: readonly Row[]): Promise<void> {
  return rows.reduce<Promise<void>>(
    (prev, row) => prev.then(() => w.write({ shopId, tableName, operation: "upsert", rowId: row.id, payload: row, isNew: true })),
    Promise.resolve(),
  );
}

async function recordLocal(p: PurchaseParams, seams: PurchaseSeams): Promise<PurchaseRecorded> {
  validate(p);
  const userId = EnsureLocalArgsRepo.ensureId(p.p_user_id);
  const store = SQLite.getLocalStore();
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "purchases", action: "CREATE", shopId: p.p_shop_id, userId }, store.db);
  const supplier = await supplierOf(p.p_shop_id, p.p_supplier_id);
  const rows = purchaseRows(p, supplier, userId, seams);
  await EnsureBalance.covers(p.p_shop_id, p.p_payments, store.db);
  const shopId = p.p_shop_id;
  await store.transaction(async (w) => {
    await insertAll(w, shopId, "purchases", [rows.purchase]);
    await insertAll(w, shopId, "purchased_items", rows.lines);
    await insertAll(w, shopId, "stock_ledger", rows.moves);
    await insertAll(w, shopId, "stock_batches", rows.batches);
    await insertAll(w, shopId, "transactions", rows.payments);
    if (rows.reminder) await insertAll(w, shopId, "reminders", [rows.reminder]);
  });
  return rows.recorded;
}

async function recordRemote(p: PurchaseParams, seams: PurchaseSeams): Promise<PurchaseRecorded> {
  validate(p);
  try {
    return await ApiClient.request<PurchaseRecorded>(`/v1/shops/${encodeURIComponent(p.p_shop_id)}/purchases`, {
      method: "POST",
      body: {
        supplier_id: p.p_supplier_id, location_id: p.p_location_id, due_on: purchaseDueOn(p, seams.now()), invoice_no: p.p_invoice_no ?? null,
        items: p.p_items.map((i) => ({ item_id: i.productId, option_id: i.optionId, quantity: i.quantity, free_qty: i.freeQty, cost: i.cost, expiry_date: i.expiryDate })),
        payments: p.p_payments.map((x) => ({ amount: x.amount, payment_method_id: x.methodId, payment_method_type_id: x.methodTypeId })),
      },
    });
  } catch (e) {
    throw failedBecause("Failed to add purchase", "DB_ERROR", e);
  }
}

export const PurchasesMutations = {
  async createPurchase(p: PurchaseParams, seams: PurchaseSeams = DEFAULT_SEAMS): Promise<PurchaseRecorded> {
    if (isWebRuntime()) return recordRemote(p, seams);
    try {
      return await recordLocal(p, seams);
    } catch (e) {
      if (e instanceof AppError) throw e;
      log.error("Error adding purchase", e);
      throw failedBecause("Error adding purchase", "DB_ERROR", e);
    }
  },
};
