// Adding, editing, (de)activating and archiving customers, and taking a payment against what one owes.
// Page thread only; stateless. On the desktop every write goes through the write path, in one
// transaction whose guard re-asks what the write was decided on (what the customer owes, which sales
// are open), so a sale recorded or pushed in between makes it fail rather than apply stale parts. In a
// browser each operation is the REST call.
import { ApiClient } from "../api/client";
import { ApiError, AppError, failureMentions } from "../api/errors";
import { EnsureLocalArgsRepo, type PermissionAction } from "../db/repo/guards";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { log } from "../log";
import type { Payload } from "../sync/localStore";
import { allocateDeposit, checkDeposit, type CustomerFields, type OpenSale } from "./customerRules";

export interface CustomerScope {
  shopId: string;
  userId: string;
}

export interface DepositRequest {
  customerId: string;
  amount: number;
  paymentMethodId: string;
  paymentMethodTypeId: string;
}

export interface DepositApplied {
  amount: number;
  /** What the customer still owes afterwards, read again. */
  owed: number;
  parts: Array<{ saleId: string; part: number }>;
}

export const ARCHIVE_TEXT = {
  notFound: "Customer not found",
  isDefault: "The walk-in customer can't be archived",
  owes: "Collect what they owe before archiving them",
  failed: "Failed to archive customer",
  web: "Archiving customers isn't available on web yet",
} as const;

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/customers`;
const one = (shopId: string, id: string) => `${base(shopId)}/${encodeURIComponent(id)}`;

// A guard fails the transaction through json_extract's refusal of a path that is not one.
const CHANGED = "customer data changed under the write";
const guard = (sql: string) => `SELECT json_extract('{}', CASE WHEN (${sql}) IS ? THEN '$' ELSE '${CHANGED}' END)`;
const wasChanged = (e: unknown) => failureMentions(e, CHANGED);

const OWED_SQL = `SELECT COUNT(*) FROM sales WHERE shop_id = ? AND customer_id = ? AND deleted_at IS NULL AND amount_due > 0`;
const OPEN_SALES_SQL = `SELECT json_group_array(json_array(id, amount_due, deposit)) FROM (
    SELECT id, amount_due, deposit FROM sales
     WHERE shop_id = ? AND customer_id = ? AND deleted_at IS NULL AND amount_due > 0
     ORDER BY created_at, id)`;
const OWING_SQL = `SELECT COALESCE(SUM(amount_due), 0) AS owed FROM sales
  WHERE shop_id = ? AND customer_id = ? AND deleted_at IS NULL AND amount_due > 0`;

const store = () => SQLite.getLocalStore();

async function allowed(s: CustomerScope, resource: string, action: PermissionAction): Promise<void> {
  await EnsureLocalArgsRepo.ensurePermissions({ resource, action, shopId: s.shopId, userId: s.userId }, store().db);
}

/** Runs a desktop write, keeping the application's own refusals and turning anything else into `message`. */
async function failing<T>(message: string, where: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    if (e instanceof AppError) throw e;
    log.error(`[CustomersMutationsRepo.${where}]`, e);
    throw new AppError(message, "DB_ERROR", e);
  }
}

function upsert(s: CustomerScope, id: string, payload: Payload, isNew = false) {
  return store().transaction((w) => w.write({ shopId: s.shopId, tableName: "customers", operation: "upsert", rowId: id, payload: { id, ...payload }, isNew }));
}

async function openSales(s: CustomerScope, customerId: string): Promise<{ text: string; sales: OpenSale[] }> {
  const row = (await store().db.query(`SELECT (${OPEN_SALES_SQL}) AS open`, [s.shopId, customerId]))[0];
  const text = String(row?.open ?? "[]");
  const sales = (JSON.parse(text) as Array<[string, number, number]>).map(([id, due, deposit]) => ({ id, amount_due: Number(due), deposit: Number(deposit) }));
  return { text, sales };
}

async function owing(s: CustomerScope, customerId: string): Promise<number> {
  const row = (await store().db.query(OWING_SQL, [s.shopId, customerId]))[0];
  return Number(row?.owed ?? 0);
}

// Each refusal of the guard reads the open sales again; three in a row mean they keep changing.
const ATTEMPTS = 3;

async function depositLocal(s: CustomerScope, r: DepositRequest): Promise<DepositApplied> {
  await allowed(s, "sales", "UPDATE");
  for (let attempt = 1; ; attempt++) {
    const open = await openSales(s, r.customerId);
    const { amount } = checkDeposit(r.amount, open.sales);
    const parts = allocateDeposit(amount, open.sales);
    try {
      await store().transaction(async (w) => {
        await w.check(guard(OPEN_SALES_SQL), [s.shopId, r.customerId, open.text]);
        for (const p of parts) {
          await w.write({ shopId: s.shopId, tableName: "sales", operation: "upsert", rowId: p.saleId, payload: { id: p.saleId, deposit: p.deposit, updated_by: s.userId } });
          const id = crypto.randomUUID();
          await w.write({
            shopId: s.shopId, tableName: "transactions", operation: "upsert", rowId: id, isNew: true,
            payload: {
              id, shop_id: s.shopId, amount: p.part, type: "sale", payment_method_id: r.paymentMethodId,
              payment_method_type_id: r.paymentMethodTypeId, sales_id: p.saleId, note: "deposit payment", created_by: s.userId,
            },
          });
        }
      });
      return { amount, owed: await owing(s, r.customerId), parts: parts.map(({ saleId, part }) => ({ saleId, part })) };
    } catch (e) {
      if (!wasChanged(e) || attempt === ATTEMPTS) throw e;
    }
  }
}

async function archiveLocal(s: CustomerScope, customerId: string): Promise<void> {
  await allowed(s, "customers", "DELETE");
  const row = (await store().db.query("SELECT is_default FROM customers WHERE id = ? AND shop_id = ? AND deleted_at IS NULL", [customerId, s.shopId]))[0];
  if (!row) throw new AppError(ARCHIVE_TEXT.notFound, "NOT_FOUND");
  if (Number(row.is_default) === 1) throw new AppError(ARCHIVE_TEXT.isDefault, "CUSTOMER_IS_DEFAULT");
  if ((await owing(s, customerId)) > 0) throw new AppError(ARCHIVE_TEXT.owes, "CUSTOMER_OWES");
  try {
    await store().transaction(async (w) => {
      await w.check(guard(OWED_SQL), [s.shopId, customerId, 0]);
      await w.write({ shopId: s.shopId, tableName: "customers", operation: "upsert", rowId: customerId, payload: { id: customerId, deleted_at: new Date().toISOString() } });
    });
  } catch (e) {
    // A sale on credit arrived between the check and the write.
    if (wasChanged(e)) throw new AppError(ARCHIVE_TEXT.owes, "CUSTOMER_OWES");
    throw e;
  }
}

export const CustomersMutationsRepo = {
  /** The new customer's id. */
  async add(s: CustomerScope, fields: Partial<CustomerFields> & { name: string }): Promise<string> {
    if (isWebRuntime()) {
      const made = await ApiClient.request<{ id?: string } | null>(base(s.shopId), { method: "POST", body: fields }).catch((e) => {
        throw new AppError("Failed to add customer", "DB_ERROR", e);
      });
      if (!made?.id) throw new AppError("Failed to add customer: no data returned", "DB_ERROR");
      return made.id;
    }
    return failing("Failed to add customer", "add", async () => {
      await allowed(s, "customers", "CREATE");
      const id = crypto.randomUUID();
      const given = Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== undefined));
      // The defaults travel with the row: a later edit's base names them, and the server must hold them.
      const row = { is_active: 1, is_default: 0, default_discount: 0, owing_cap: null, ...given, shop_id: s.shopId, created_by: s.userId };
      await upsert(s, id, row, true);
      return id;
    });
  },

  async edit(s: CustomerScope, customerId: string, fields: Partial<CustomerFields>): Promise<void> {
    if (isWebRuntime()) {
      await ApiClient.request(one(s.shopId, customerId), { method: "PATCH", body: { address_details: null, ...fields } }).catch((e) => {
        throw new AppError("Failed to save customer", "DB_ERROR", e);
      });
      return;
    }
    await failing("Failed to save customer", "edit", async () => {
      await allowed(s, "customers", "UPDATE");
      const given = Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== undefined));
      await upsert(s, customerId, given);
    });
  },

  async setActive(s: CustomerScope, customerId: string, active: boolean): Promise<void> {
    if (isWebRuntime()) {
      await ApiClient.request(one(s.shopId, customerId), { method: "PATCH", body: { is_active: active } }).catch((e) => {
        throw new AppError("Failed to update customer", "DB_ERROR", e);
      });
      return;
    }
    await failing("Failed to update customer", "setActive", async () => {
      await allowed(s, "customers", "UPDATE");
      await upsert(s, customerId, { is_active: active ? 1 : 0 });
    });
  },

  async archive(s: CustomerScope, customerId: string): Promise<void> {
    if (isWebRuntime()) throw new AppError(ARCHIVE_TEXT.web, "NOT_SUPPORTED");
    await failing(ARCHIVE_TEXT.failed, "archive", () => archiveLocal(s, customerId));
  },

  async applyDeposit(s: CustomerScope, r: DepositRequest): Promise<DepositApplied> {
    if (isWebRuntime()) {
      const a = await ApiClient.request<DepositApplied>(`${one(s.shopId, r.customerId)}/deposit`, {
        method: "POST",
        body: { deposit_amount: r.amount, payment_method_id: r.paymentMethodId, payment_method_type_id: r.paymentMethodTypeId },
      }).catch((e) => {
        throw new AppError(e instanceof Error ? e.message : "Failed to apply deposit", ApiError.hasStatus(e, 400) ? "VALIDATION_ERROR" : "DB_ERROR", e);
      });
      return a;
    }
    return failing("Failed to apply deposit", "applyDeposit", () => depositLocal(s, r));
  },
};
