// Adding, editing and (de)activating suppliers, and paying one: the payment spread over their open
// purchases oldest first. Page thread only; stateless. On the desktop every write goes through the
// write path; a payment is one transaction whose guard re-asks which purchases are open and what they
// owe, so a purchase recorded or paid in between makes it fail rather than book stale parts. In a
// browser each operation is the REST call.
import { ApiClient } from "../api/client";
import { ApiError, AppError, failedBecause, failureMentions } from "../api/errors";
import { EnsureLocalArgsRepo, type PermissionAction } from "../db/repo/guards";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { log } from "../log";
import type { Payload } from "../sync/localStore";
import { EnsureBalance } from "../buying/ensureBalance";
import { allocatePayment, checkPayment, type OpenPurchase, type SupplierFields } from "./supplierRules";

export interface SupplierScope {
  shopId: string;
  userId: string;
}

export interface SupplierPayment {
  supplierId: string;
  amount: number;
  paymentMethodId: string;
  paymentMethodTypeId: string;
}

export interface PaymentApplied {
  amount: number;
  parts: Array<{ purchaseId: string; part: number }>;
}

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/suppliers`;
const one = (shopId: string, id: string) => `${base(shopId)}/${encodeURIComponent(id)}`;

// A guard fails the transaction through json_extract's refusal of a path that is not one.
const CHANGED = "supplier purchases changed under the write";
const guard = (sql: string) => `SELECT json_extract('{}', CASE WHEN (${sql}) IS ? THEN '$' ELSE '${CHANGED}' END)`;
const wasChanged = (e: unknown) => failureMentions(e, CHANGED);

const OPEN_SQL = `SELECT json_group_array(json_array(id, total_cost, amount_paid, amount_due)) FROM (
    SELECT id, total_cost, amount_paid, amount_due FROM purchases
     WHERE shop_id = ? AND supplier_id = ? AND deleted_at IS NULL AND amount_due > 0
     ORDER BY created_at, id)`;

const store = () => SQLite.getLocalStore();

async function allowed(s: SupplierScope, action: PermissionAction): Promise<void> {
  await EnsureLocalArgsRepo.ensurePermissions({ resource: "purchases", action, shopId: s.shopId, userId: s.userId }, store().db);
}

/** Runs a desktop write, keeping the application's own refusals and turning anything else into `message`. */
async function failing<T>(message: string, where: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    if (e instanceof AppError) throw e;
    log.error(`[SupplierMutationsRepo.${where}]`, e);
    throw new AppError(message, "DB_ERROR", e);
  }
}

/** A REST write: a refusal the server explains (400) keeps its sentence; anything else is `message`. */
async function remote<T>(message: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    if (ApiError.hasStatus(e, 400) && e instanceof Error) throw new AppError(e.message, "VALIDATION_ERROR", e);
    if (ApiError.hasStatus(e, 403)) throw new AppError("You do not have permission to perform this action.", "NO_PERMISSIONS", e);
    throw new AppError(message, "DB_ERROR", e);
  }
}

function upsert(s: SupplierScope, id: string, payload: Payload, isNew = false) {
  return store().transaction((w) => w.write({ shopId: s.shopId, tableName: "suppliers", operation: "upsert", rowId: id, payload: { id, ...payload }, isNew }));
}

async function openPurchases(s: SupplierScope, supplierId: string): Promise<{ text: string; purchases: OpenPurchase[] }> {
  const row = (await store().db.query(`SELECT (${OPEN_SQL}) AS open`, [s.shopId, supplierId]))[0];
  const text = String(row?.open ?? "[]");
  const purchases = (JSON.parse(text) as Array<[string, number, number, number]>).map(([id, total, paid, due]) => ({
    id, total_cost: Number(total), amount_paid: Number(paid), amount_due: Number(due),
  }));
  return { text, purchases };
}

// Each refusal of the guard reads the open purchases again; three in a row mean they keep changing.
const ATTEMPTS = 3;

async function payLocal(s: SupplierScope, r: SupplierPayment): Promise<PaymentApplied> {
  await allowed(s, "UPDATE");
  for (let attempt = 1; ; attempt++) {
    const open = await openPurchases(s, r.supplierId);
    const { amount } = checkPayment(r.amount, open.purchases);
    const parts = allocatePayment(amount, open.purchases);
    // Only what is booked leaves the account: a cent over what is owed is not taken.
    await EnsureBalance.covers(s.shopId, [{ methodId: r.paymentMethodId, amount: parts.reduce((n, p) => n + p.part, 0) }]);
    try {
      await store().transaction(async (w) => {
        await w.check(guard(OPEN_SQL), [s.shopId, r.supplierId, open.text]);
        for (const p of parts) {
          const id = crypto.randomUUID();
          await w.write({
            shopId: s.shopId, tableName: "transactions", operation: "upsert", rowId: id, isNew: true,
            payload: {
              id, shop_id: s.shopId, amount: p.part, type: "purchase", payment_method_id: r.paymentMethodId,
              payment_method_type_id: r.paymentMethodTypeId, purchase_id: p.purchaseId, note: null, created_by: s.userId,
            },
          });
          await w.write({
            shopId: s.shopId, tableName: "purchases", operation: "upsert", rowId: p.purchaseId,
            payload: { id: p.purchaseId, amount_paid: p.amountPaid, updated_by: s.userId },
          });
        }
      });
      return { amount, parts: parts.map(({ purchaseId, part }) => ({ purchaseId, part })) };
    } catch (e) {
      if (!wasChanged(e) || attempt === ATTEMPTS) throw e;
    }
  }
}

const given = (fields: object) => Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== undefined));

export const SupplierMutationsLocalRepo = {
  add: (s: SupplierScope, fields: Partial<SupplierFields> & { name: string }): Promise<string> =>
    failing("Failed to add supplier", "add", async () => {
      await allowed(s, "CREATE");
      const id = crypto.randomUUID();
      // The defaults travel with the row: the server must hold them, and a later edit's base names them.
      await upsert(s, id, { is_active: 1, is_default: 0, ...given(fields), shop_id: s.shopId }, true);
      return id;
    }),
  edit: (s: SupplierScope, supplierId: string, fields: Partial<SupplierFields>): Promise<void> =>
    failing("Failed to save supplier", "edit", async () => {
      await allowed(s, "UPDATE");
      await upsert(s, supplierId, given(fields));
    }),
  setActive: (s: SupplierScope, supplierId: string, active: boolean): Promise<void> =>
    failing("Failed to update supplier", "setActive", async () => {
      await allowed(s, "UPDATE");
      await upsert(s, supplierId, { is_active: active ? 1 : 0 });
    }),
};

export const SupplierPaymentLocalRepo = {
  apply: (s: SupplierScope, r: SupplierPayment): Promise<PaymentApplied> => failing("Failed to record the payment", "pay", () => payLocal(s, r)),
};

export const SupplierMutationsRepo = {
  /** The new supplier's id. */
  async add(s: SupplierScope, fields: Partial<SupplierFields> & { name: string }): Promise<string> {
    if (isWebRuntime()) {
      const made = await remote("Failed to add supplier", () =>
        ApiClient.request<{ id?: string } | null>(base(s.shopId), { method: "POST", body: { name: fields.name, phone: fields.phone ?? null, email: fields.email ?? null, address: fields.address ?? null } }),
      ).catch((e: AppError) => {
        throw e.code === "DB_ERROR" ? e : failedBecause("Failed to add supplier", e.code, e);
      });
      if (!made?.id) throw new AppError("Failed to add supplier: no data returned", "DB_ERROR");
      return made.id;
    }
    return SupplierMutationsLocalRepo.add(s, fields);
  },

  async edit(s: SupplierScope, supplierId: string, fields: Partial<SupplierFields>): Promise<void> {
    if (isWebRuntime()) {
      const body = { name: fields.name ?? "", phone: fields.phone ?? "", email: fields.email ?? "", address: fields.address ?? "" };
      await remote("Failed to save supplier", () => ApiClient.request(one(s.shopId, supplierId), { method: "PATCH", body }));
      return;
    }
    await SupplierMutationsLocalRepo.edit(s, supplierId, fields);
  },

  async setActive(s: SupplierScope, supplierId: string, active: boolean): Promise<void> {
    if (isWebRuntime()) {
      await remote("Failed to update supplier", () => ApiClient.request(one(s.shopId, supplierId), { method: "PATCH", body: { is_active: active } }));
      return;
    }
    await SupplierMutationsLocalRepo.setActive(s, supplierId, active);
  },

  async pay(s: SupplierScope, r: SupplierPayment): Promise<PaymentApplied> {
    if (isWebRuntime()) {
      return remote("Failed to record the payment", () =>
        ApiClient.request<PaymentApplied>(`${one(s.shopId, r.supplierId)}/payments`, {
          method: "POST",
          body: { amount: r.amount, payment_method_id: r.paymentMethodId, payment_method_type_id: r.paymentMethodTypeId },
        }),
      );
    }
    return SupplierPaymentLocalRepo.apply(s, r);
  },
};
