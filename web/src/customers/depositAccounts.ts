// The accounts a payment can be taken into, for the deposit panels: the payment method types and the
// member's own active methods. The desktop reads them from the shop database; a browser, which has
// none, asks the server. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { CheckoutRepo } from "../selling/checkoutRepo";
import type { PayMethod } from "../selling/checkoutPay";

export interface PayType {
  id: string;
  label: string;
}

export interface DepositAccounts {
  types: PayType[];
  methods: PayMethod[];
}

type Json = Record<string, unknown>;

const text = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);
const finance = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/finance`;

async function localTypes(): Promise<PayType[]> {
  const rows = await SQLite.getLocalStore().db.query("SELECT id, label FROM payment_method_types WHERE deleted_at IS NULL ORDER BY label COLLATE NOCASE", []);
  return rows.map((r) => ({ id: String(r.id), label: String(r.label ?? "") }));
}

/** A method as the server lists it; one listed twice (two assignments) is kept once, a default if either is. */
function methodsOf(rows: Json[]): PayMethod[] {
  const byId = new Map<string, PayMethod>();
  for (const r of rows) {
    const id = String(r.id);
    const type = (r.type ?? null) as Json | null;
    const m: PayMethod = {
      id, name: String(r.name ?? ""), type_id: String(r.type_id ?? type?.id ?? ""), type_code: String(type?.code ?? r.type_code ?? ""),
      is_active: r.is_active !== false, is_default: r.is_default === true, shop_default: r.shop_default === true,
      acct_no: text(r.acct_no), terminal_id: text(r.terminal_id),
    };
    const seen = byId.get(id);
    byId.set(id, seen ? { ...seen, is_default: seen.is_default || m.is_default } : m);
  }
  return [...byId.values()];
}

async function remote(shopId: string): Promise<DepositAccounts> {
  const [types, methods] = await Promise.all([
    ApiClient.request<{ data?: Json[] }>(`${finance(shopId)}/payment-method-types`),
    ApiClient.request<{ data?: Json[] }>(`${finance(shopId)}/member-payment-methods?include_types=true`),
  ]);
  return {
    types: (types?.data ?? []).map((t) => ({ id: String(t.id), label: String(t.label ?? "") })),
    methods: methodsOf(methods?.data ?? []),
  };
}

export const DepositAccountsRepo = {
  async load(shopId: string, userId: string): Promise<DepositAccounts> {
    try {
      if (isWebRuntime()) return await remote(shopId);
      const [types, methods] = await Promise.all([localTypes(), CheckoutRepo.methods(shopId, userId)]);
      return { types, methods };
    } catch (e) {
      throw new AppError("Couldn't load the payment accounts", "DB_ERROR", e);
    }
  },
};
