// Editing, deleting and paying a recorded purchase. On the till each is one write-path transaction
// over the local rows (the outbox carries them to the server); in a browser, which has no local
// database, each is one REST call. Page thread only; one change per purchase at a time
// (`SingleFlight`), and listeners of `PurchaseLogEvents` hear each change once it is written.
import { ApiClient } from "../api/client";
import { ApiError, AppError, failedBecause, failureMentions } from "../api/errors";
import type { HostDbAdapter } from "../db/host";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { SingleFlight } from "../db/repo/singleFlight";
import type { Payload, Writer } from "../sync/localStore";
import { EnsureBalance } from "../buying/ensureBalance";
import { PurchaseLogEvents } from "./purchaseLogEvents";
import {
  planDelete, planEdit, planPayment, StockLeftOf,
  type EditItem, type LedgerPlan, type PurchaseEditRequest, type PurchasedLine, type PurchaseRow, type ReturnItemPlan, type StockLeft,
} from "./purchaseEditRules";

export interface PurchaseDeleteRequest {
  p_shop_id: string;
  p_purchase_id: string;
  p_reason: string | null;
  p_payment_method_id: string | null;
  p_payment_method_type_id: string | null;
}

export interface PurchasePaymentRequest {
  p_shop_id: string;
  p_purchase_id: string;
  amount: number;
  payment_method_id: string;
  payment_method_type_id: string;
}

export interface WriteSeams {
  newId(): string;
  now(): Date;
  userId(): string;
}

const purchasePath = (shopId: string, id: string) => `/v1/shops/${encodeURIComponent(shopId)}/purchases/${encodeURIComponent(id)}`;
const num = (v: unknown) => Number(v ?? 0) || 0;
const str = (v: unknown) => (v === null || v === undefined ? null : String(v));

async function readPurchase(db: HostDbAdapter, shopId: string, id: string): Promise<PurchaseRow | null> {
  const rows = await db.query(
    "SELECT id, shop_id, location_id, supplier_id, total_cost, amount_paid FROM purchases WHERE id = ? AND shop_id = ? AND deleted_at IS NULL",
    [id, shopId],
  );
  const r = rows[0];
  if (!r) return null;
  return { id: String(r.id), shop_id: String(r.shop_id), location_id: String(r.location_id), supplier_id: str(r.supplier_id), total_cost: num(r.total_cost), amount_paid: num(r.amount_paid) };
}

export async function readPurchasedLines(db: HostDbAdapter, shopId: string, purchaseId: string): Promise<PurchasedLine[]> {
  const rows = await db.query(
    `SELECT pi.id, pi.inventory_id, pi.option_id, pi.quantity, pi.free_qty, pi.cost_price, i.name AS name, o.name AS variant
       FROM purchased_items pi
       LEFT JOIN inventory i ON i.id = pi.inventory_id
       LEFT JOIN item_options o ON o.id = pi.option_id
      WHERE pi.purchase_id = ? AND pi.shop_id = ? AND pi.deleted_at IS NULL
      ORDER BY pi.created_at, pi.id`,
    [purchaseId, shopId],
  );
  return rows.map((r) => ({
    id: String(r.id), inventory_id: String(r.inventory_id), option_id: str(r.option_id), quantity: num(r.quantity), free_qty: num(r.free_qty),
    cost_price: num(r.cost_price), name: str(r.name), variant: str(r.variant),
  }));
}

/** Stock left at the purchase's location for each of its lines' products. */
export async function readStockLeft(db: HostDbAdapter, shopId: string, locationId: string, lines: readonly PurchasedLine[]): Promise<StockLeft> {
  const left = new Map<string, number>();
  for (const l of lines) {
    const key = StockLeftOf.key(l.inventory_id, l.option_id);
    if (left.has(key)) continue;
    const rows = await db.query(
      "SELECT quantity FROM stock_balance_lc WHERE shop_id = ? AND item_id = ? AND COALESCE(option_id, '') = ? AND location_id = ?",
      [shopId, l.inventory_id, l.option_id ?? "", locationId],
    );
    left.set(key, num(rows[0]?.quantity));
  }
  return left;
}

// Each transaction first re-asks whether the purchase is still as it was read, so a change that
// arrived in between (a pull, another till's payment) fails it rather than being written over; the
// change is then worked out again from the fresh rows. The guard fails through json_extract's
// refusal of a path that is not one.
const CHANGED = "the purchase changed under the write";
const ATTEMPTS = 3;
const stillAsRead = (w: Writer, p: PurchaseRow) =>
  w.check(
    `SELECT json_extract('{}', CASE WHEN EXISTS (SELECT 1 FROM purchases WHERE id = ? AND shop_id = ? AND deleted_at IS NULL
        AND total_cost = ? AND amount_paid = ?) THEN '$' ELSE '${CHANGED}' END)`,
    [p.id, p.shop_id, p.total_cost, p.amount_paid],
  );

async function fresh<T>(run: () => Promise<T>): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    try {
      return await run();
    } catch (e) {
      if (attempt >= ATTEMPTS || !failureMentions(e, CHANGED)) throw e;
    }
  }
}

const upsert = (w: Writer, shopId: string, tableName: string, row: Payload & { id: string }, isNew = false) =>
  w.write({ shopId, tableName, operation: "upsert", rowId: row.id, payload: row, isNew });

async function writeReturn(w: Writer, p: PurchaseRow, s: WriteSeams, returnId: string, reason: string | null, total: number, items: readonly ReturnItemPlan[]) {
  await upsert(w, p.shop_id, "purchase_returns", {
    id: returnId, shop_id: p.shop_id, location_id: p.location_id, purchase_id: p.id, reason, items_total: total, created_by: s.userId(),
  }, true);
  for (const it of items) {
    await upsert(w, p.shop_id, "purchase_return_items", { id: s.newId(), purchase_return_id: returnId, shop_id: p.shop_id, ...it }, true);
  }
}

async function writeLedger(w: Writer, p: PurchaseRow, s: WriteSeams, entries: readonly LedgerPlan[]): Promise<string[]> {
  const at = s.now().toISOString();
  const ids: string[] = [];
  for (const e of entries) {
    const id = s.newId();
    ids.push(id);
    await upsert(w, p.shop_id, "stock_ledger", { id, shop_id: p.shop_id, location_id: p.location_id, ...e, occurred_at: at, updated_at: at, created_by: s.userId() }, true);
  }
  return ids;
}

async function writeMoney(w: Writer, p: PurchaseRow, s: WriteSeams, m: { type: string; amount: number }, methodId: string, methodTypeId: string, note: string | null) {
  await upsert(w, p.shop_id, "transactions", {
    id: s.newId(), shop_id: p.shop_id, purchase_id: p.id, amount: m.amount, type: m.type,
    payment_method_id: methodId, payment_method_type_id: methodTypeId, note, created_by: s.userId(),
  }, true);
}

function failure(prefix: string, e: unknown): AppError {
  if (e instanceof AppError) return e;
  return failedBecause(prefix, "DB_ERROR", e);
}

/** A browser's call; the server's refusals of what was typed read as the till's own. */
async function remote(prefix: string, path: string, init: { method: string; body?: unknown }): Promise<void> {
  try {
    await ApiClient.request(path, init);
  } catch (e) {
    if (ApiError.hasStatus(e, 400) || ApiError.hasStatus(e, 409)) throw new AppError((e as Error).message, "VALIDATION_ERROR", e);
    throw failure(prefix, e);
  }
}

async function readForChange(db: HostDbAdapter, shopId: string, purchaseId: string, notFoundCode: "VALIDATION_ERROR" | "NOT_FOUND") {
  const purchase = await readPurchase(db, shopId, purchaseId);
  if (!purchase) throw new AppError("Purchase not found", notFoundCode);
  const lines = await readPurchasedLines(db, shopId, purchaseId);
  return { purchase, lines };
}

async function editLocal(r: PurchaseEditRequest, s: WriteSeams): Promise<void> {
  const store = SQLite.getLocalStore();
  const db = store.db;
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "purchases", action: "UPDATE", shopId: r.p_shop_id, userId: s.userId() }, db);
  const { purchase, lines } = await readForChange(db, r.p_shop_id, r.p_purchase_id, "VALIDATION_ERROR");
  const stock = await readStockLeft(db, r.p_shop_id, purchase.location_id, lines);
  const reminders = await db.query("SELECT 1 FROM reminders WHERE shop_id = ? AND purchase_id = ? AND deleted_at IS NULL LIMIT 1", [r.p_shop_id, purchase.id]);
  const withAccount = !!(r.p_payment_method_id && r.p_payment_method_type_id);
  const returnId = s.newId();
  const plan = planEdit({ purchase, lines, items: r.p_items, stock, returnId, withAccount, hasLiveReminder: reminders.length > 0, now: s.now() });
  if (plan.money?.type === "purchase") await EnsureBalance.covers(r.p_shop_id, [{ methodId: r.p_payment_method_id!, amount: plan.money.amount }], db);
  const at = s.now().toISOString();
  try {
    await store.transaction(async (w) => {
      await stillAsRead(w, purchase);
      for (const id of plan.deletedLineIds) await upsert(w, r.p_shop_id, "purchased_items", { id, deleted_at: at, updated_by: s.userId() });
      for (const c of plan.changedLines) await upsert(w, r.p_shop_id, "purchased_items", { ...c, updated_by: s.userId() });
      await upsert(w, r.p_shop_id, "purchases", { id: purchase.id, total_cost: plan.totalCost, amount_paid: plan.amountPaid, updated_by: s.userId() });
      if (plan.returnItems.length > 0) await writeReturn(w, purchase, s, returnId, r.p_reason, plan.returnTotal, plan.returnItems);
      const ledgerIds = await writeLedger(w, purchase, s, plan.ledger);
      for (const b of plan.batches) {
        await upsert(w, r.p_shop_id, "stock_batches", {
          id: s.newId(), shop_id: r.p_shop_id, item_id: b.item_id, option_id: b.option_id, location_id: purchase.location_id, batch_source: "purchase",
          qty_initial: b.qty, qty_remaining: b.qty, cost: b.cost, expiry_date: null, source_ledger_id: ledgerIds[b.ledgerIndex], created_by: s.userId(), reason: "purchase_edit",
        }, true);
      }
      if (plan.money) await writeMoney(w, purchase, s, plan.money, r.p_payment_method_id!, r.p_payment_method_type_id!, r.p_reason);
      if (plan.reminder) {
        await upsert(w, r.p_shop_id, "reminders", { id: s.newId(), shop_id: r.p_shop_id, sale_id: null, purchase_id: purchase.id, type: "purchase", ...plan.reminder }, true);
      }
    });
  } catch (e) {
    throw failure("Error editing purchase: ", e);
  }
  PurchaseLogEvents.emit({
    kind: "edit", purchaseId: purchase.id,
    totals: { totalCost: plan.totalCost, amountPaid: plan.amountPaid, returned: plan.returnTotal },
  });
}

async function deleteLocal(r: PurchaseDeleteRequest, s: WriteSeams): Promise<void> {
  const store = SQLite.getLocalStore();
  const db = store.db;
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "purchases", action: "DELETE", shopId: r.p_shop_id, userId: s.userId() }, db);
  const { purchase, lines } = await readForChange(db, r.p_shop_id, r.p_purchase_id, "VALIDATION_ERROR");
  const stock = await readStockLeft(db, r.p_shop_id, purchase.location_id, lines);
  const withAccount = !!(r.p_payment_method_id && r.p_payment_method_type_id);
  const returnId = s.newId();
  const plan = planDelete({ purchase, lines, stock, returnId, withAccount });
  const at = s.now().toISOString();
  try {
    await store.transaction(async (w) => {
      await stillAsRead(w, purchase);
      for (const l of lines) await upsert(w, r.p_shop_id, "purchased_items", { id: l.id, deleted_at: at, updated_by: s.userId() });
      await upsert(w, r.p_shop_id, "purchases", { id: purchase.id, deleted_at: at, updated_by: s.userId() });
      if (plan.returnTotal > 0) await writeReturn(w, purchase, s, returnId, r.p_reason, plan.returnTotal, plan.returnItems);
      await writeLedger(w, purchase, s, plan.ledger);
      if (plan.money) await writeMoney(w, purchase, s, plan.money, r.p_payment_method_id!, r.p_payment_method_type_id!, r.p_reason);
    });
  } catch (e) {
    throw failure("Error deleting purchase: ", e);
  }
  PurchaseLogEvents.emit({ kind: "delete", purchaseId: purchase.id });
}

async function payLocal(r: PurchasePaymentRequest, s: WriteSeams): Promise<void> {
  const store = SQLite.getLocalStore();
  const db = store.db;
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "purchases", action: "UPDATE", shopId: r.p_shop_id, userId: s.userId() }, db);
  const purchase = await readPurchase(db, r.p_shop_id, r.p_purchase_id);
  if (!purchase) throw new AppError("Purchase not found", "NOT_FOUND");
  const pay = planPayment(purchase, r.amount);
  const method = await db.query(
    "SELECT 1 FROM shop_payment_methods WHERE id = ? AND shop_id = ? AND type_id = ? AND is_active = 1 AND deleted_at IS NULL",
    [r.payment_method_id, r.p_shop_id, r.payment_method_type_id],
  );
  if (method.length === 0) throw new AppError("Payment method not found", "VALIDATION_ERROR");
  await EnsureBalance.covers(r.p_shop_id, [{ methodId: r.payment_method_id, amount: pay.amount }], db);
  try {
    await store.transaction(async (w) => {
      await stillAsRead(w, purchase);
      await writeMoney(w, purchase, s, { type: "purchase", amount: pay.amount }, r.payment_method_id, r.payment_method_type_id, null);
      await upsert(w, r.p_shop_id, "purchases", { id: purchase.id, amount_paid: pay.newPaid, updated_by: s.userId() });
    });
  } catch (e) {
    throw failure("Error adding payment: ", e);
  }
  PurchaseLogEvents.emit({ kind: "pay", purchaseId: purchase.id, totals: { totalCost: purchase.total_cost, amountPaid: pay.newPaid } });
}

const key = (purchaseId: string) => `purchase:${purchaseId}`;

export const PurchasesMutations = {
  editPurchase(r: PurchaseEditRequest, s: WriteSeams): Promise<void> {
    return SingleFlight.run(key(r.p_purchase_id), "edit", async () => {
      if (!isWebRuntime()) return fresh(() => editLocal(r, s));
      await remote("Failed to edit purchase: ", `${purchasePath(r.p_shop_id, r.p_purchase_id)}/edit`, {
        method: "POST",
        body: { items: r.p_items satisfies EditItem[], reason: r.p_reason, payment_method_id: r.p_payment_method_id, payment_method_type_id: r.p_payment_method_type_id },
      });
      PurchaseLogEvents.emit({ kind: "edit", purchaseId: r.p_purchase_id });
    });
  },

  deletePurchase(r: PurchaseDeleteRequest, s: WriteSeams): Promise<void> {
    return SingleFlight.run(key(r.p_purchase_id), "delete", async () => {
      if (!isWebRuntime()) return fresh(() => deleteLocal(r, s));
      await remote("Failed to delete purchase: ", purchasePath(r.p_shop_id, r.p_purchase_id), {
        method: "DELETE",
        body: { reason: r.p_reason, payment_method_id: r.p_payment_method_id, payment_method_type_id: r.p_payment_method_type_id },
      });
      PurchaseLogEvents.emit({ kind: "delete", purchaseId: r.p_purchase_id });
    });
  },

  addPurchasePayment(r: PurchasePaymentRequest, s: WriteSeams): Promise<void> {
    return SingleFlight.run(key(r.p_purchase_id), "pay", async () => {
      if (!isWebRuntime()) return fresh(() => payLocal(r, s));
      await remote("Failed to record payment: ", `${purchasePath(r.p_shop_id, r.p_purchase_id)}/payments`, {
        method: "POST",
        body: { amount: r.amount, payment_method_id: r.payment_method_id, payment_method_type_id: r.payment_method_type_id },
      });
      PurchaseLogEvents.emit({ kind: "pay", purchaseId: r.p_purchase_id });
    });
  },
};
