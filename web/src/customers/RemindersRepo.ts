// Payment reminders on an unpaid sale or purchase, and the dashboard's count of what is overdue.
// Page thread only; stateless. The desktop writes through the write path while its database holds the
// sale or purchase; one only the server holds (a sale older than what the till keeps), and anything in
// a browser, goes to REST. Failures of the writes are logged and rethrown for the screen to show.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import type { HostDb } from "../db/host";
import { isWebRuntime } from "../db/repo/conventions";
import { HomeLocalRepo } from "../home/homeLocalRepo";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { log } from "../log";
import { DEFAULT_REMINDER_DAYS, Reminders, localDay } from "../selling/recordRules";
import { actingUserId } from "../staff/actingUser";

export type ReminderType = "sale" | "purchase";
export interface ReminderTarget {
  type: ReminderType;
  /** The sale's or purchase's id. */
  id: string;
}

export interface ReminderDays {
  due_on: string;
  remind_on: string;
}

/** A new reminder's days: due DEFAULT_REMINDER_DAYS from today (local), reminding the day before. */
export function newReminderDays(now: Date = new Date()): ReminderDays {
  const due = localDay(new Date(now.getFullYear(), now.getMonth(), now.getDate() + DEFAULT_REMINDER_DAYS));
  return { due_on: due, remind_on: Reminders.remindOn(due) };
}

const path = (shopId: string, id?: string) => `/v1/shops/${encodeURIComponent(shopId)}/reminders${id ? `/${encodeURIComponent(id)}` : ""}`;

async function logged<T>(message: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    log.error(message, e);
    throw e instanceof AppError ? e : new AppError(message, "DB_ERROR", e);
  }
}

const TARGET_TABLES: Record<ReminderType, string> = { sale: "sales", purchase: "purchases" };

/** Whether the write goes to the server: always in a browser, else when this till lacks the sale or purchase. */
async function viaServer(shopId: string, target: ReminderTarget): Promise<boolean> {
  if (isWebRuntime()) return true;
  const db = await SQLite.getDb();
  const here = await db.queryOne(`SELECT 1 AS here FROM ${TARGET_TABLES[target.type]} WHERE id = :id AND shop_id = :shop`, { id: target.id, shop: shopId });
  return !here;
}

function write(shopId: string, id: string, payload: Record<string, unknown>, isNew = false) {
  return SQLite.getLocalStore().write({ shopId, tableName: "reminders", operation: "upsert", rowId: id, payload: { id, ...payload }, isNew });
}

// Overdue: a live sale or purchase that still owes whose latest live reminder is due before today (the
// shop's day, as the logs' overdue filters read it): an older reminder, moved on by a newer one, no
// longer makes it overdue, so the count and the list it opens agree. The sales are
// those the person may read, as the home figures count them: their own, and none before their read
// window, when their role limits them. The purchases are those their purchase log shows them: only
// their own when their role keeps them to their own, and none before their read window.
const OWING_COUNT_SQL = `SELECT
  (SELECT COUNT(*) FROM purchases p WHERE p.shop_id = :shop AND p.deleted_at IS NULL AND p.amount_due > 0
     AND (:buyer IS NULL OR p.purchased_by = :buyer) AND (:bought_from IS NULL OR p.created_at >= :bought_from) AND (
     SELECT r.due_on FROM reminders r WHERE r.shop_id = :shop AND r.purchase_id = p.id AND r.deleted_at IS NULL
     ORDER BY r.created_at DESC, r.id DESC LIMIT 1) < :today) AS purchases_owing,
  (SELECT COUNT(*) FROM sales s WHERE s.shop_id = :shop AND s.deleted_at IS NULL AND s.amount_due > 0
     AND (:by IS NULL OR s.sold_by = :by) AND s.created_at >= :from AND (
     SELECT r.due_on FROM reminders r WHERE r.shop_id = :shop AND r.sale_id = s.id AND r.deleted_at IS NULL
     ORDER BY r.created_at DESC, r.id DESC LIMIT 1) < :today) AS sales_owing`;

/** The sales the person may count: from the start of their read window, and only theirs, when their role limits them. */
async function readableSales(db: HostDb, shopId: string, signedInId: string, now: Date): Promise<{ by: string | null; from: string }> {
  const userId = (await HomeLocalRepo.resolveUser(db, signedInId)) ?? signedInId;
  const scope = HomeLocalRepo.scope(await HomeLocalRepo.access(db, shopId, userId), "", "\uffff", now.getTime());
  return { by: scope.soldBy, from: scope.from };
}

/** The purchases the person may count, as their purchase log reads the "purchases" right's limits. */
async function readablePurchases(db: HostDb, shopId: string, signedInId: string, now: Date): Promise<{ buyer: string | null; bought_from: string | null }> {
  const userId = (await HomeLocalRepo.resolveUser(db, signedInId)) ?? signedInId;
  const scope = { resource: "purchases", shopId, userId };
  const own = await EnsureLocalArgsRepo.hasViewOwnRecords(scope);
  const window = await EnsureLocalArgsRepo.getReadWindow({ ...scope, p_date_from: null, p_date_to: null }, now.getTime());
  return { buyer: own ? userId : null, bought_from: window.p_date_from };
}

export const RemindersRepo = {
  /** The new reminder's id. */
  create(shopId: string, target: ReminderTarget, days: ReminderDays): Promise<string> {
    return logged("Failed to create reminder", async () => {
      const id = crypto.randomUUID();
      const row = {
        id, shop_id: shopId, type: target.type, due_on: days.due_on, remind_on: Reminders.remindOn(days.due_on),
        sale_id: target.type === "sale" ? target.id : null, purchase_id: target.type === "purchase" ? target.id : null,
      };
      if (await viaServer(shopId, target)) await ApiClient.request(path(shopId), { method: "POST", body: row });
      else await write(shopId, id, row, true);
      return id;
    });
  },

  /** A new due day on the reminder of `target`; the remind day follows it. */
  change(shopId: string, target: ReminderTarget, reminderId: string, dueOn: string): Promise<void> {
    return logged("Failed to update reminder", async () => {
      const days = { due_on: dueOn, remind_on: Reminders.remindOn(dueOn) };
      if (await viaServer(shopId, target)) await ApiClient.request(path(shopId, reminderId), { method: "PATCH", body: days });
      else await write(shopId, reminderId, days);
    });
  },

  remove(shopId: string, target: ReminderTarget, reminderId: string): Promise<void> {
    return logged("Failed to delete reminder", async () => {
      if (await viaServer(shopId, target)) await ApiClient.request(path(shopId, reminderId), { method: "DELETE" });
      else await write(shopId, reminderId, { deleted_at: new Date().toISOString() });
    });
  },

  /** The live reminder of a sale or purchase, if any. */
  async of(shopId: string, target: ReminderTarget): Promise<({ id: string } & ReminderDays) | null> {
    const column = target.type === "sale" ? "sale_id" : "purchase_id";
    const db = await SQLite.getDb();
    const r = await db.queryOne(
      `SELECT id, due_on, remind_on FROM reminders WHERE shop_id = :shop AND ${column} = :id AND deleted_at IS NULL ORDER BY created_at DESC LIMIT 1`,
      { shop: shopId, id: target.id },
    );
    return r ? { id: String(r.id), due_on: String(r.due_on), remind_on: String(r.remind_on) } : null;
  },

  /** `signedInId`: whose limits apply (the acting seller, else the signed-in account). */
  async owingCount(shopId: string, now: Date = new Date(), signedInId: string | null = actingUserId()): Promise<{ purchases_owing: number; sales_owing: number }> {
    try {
      if (isWebRuntime()) {
        const a = await ApiClient.request<{ purchases_owing?: number; sales_owing?: number }>(
          `/v1/shops/${encodeURIComponent(shopId)}/dashboard/owing-count`,
        );
        return { purchases_owing: Number(a?.purchases_owing ?? 0), sales_owing: Number(a?.sales_owing ?? 0) };
      }
      const db = await SQLite.getDb();
      const sales = await readableSales(db, shopId, signedInId ?? "", now);
      const purchases = await readablePurchases(db, shopId, signedInId ?? "", now);
      const r = await db.queryOne(OWING_COUNT_SQL, { shop: shopId, today: localDay(now), ...sales, ...purchases });
      return { purchases_owing: Number(r?.purchases_owing ?? 0), sales_owing: Number(r?.sales_owing ?? 0) };
    } catch (e) {
      log.error("Failed to load owing count", e);
      throw new AppError("Failed to load owing count", "DB_ERROR", e);
    }
  },
};
