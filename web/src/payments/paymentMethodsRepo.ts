// The shop's payment methods with their balances, and the money moved between them. On the desktop
// everything is read from and written to the till's own database, each movement's money rows in one
// write-path transaction (a transfer's two halves together, so an account never shows money leaving
// without it arriving); a browser asks the server. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { ApiError, AppError } from "../api/errors";
import { EnsureBalance } from "../buying/ensureBalance";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import {
  directionOf,
  loadOrder,
  mergeMethods,
  MONEY_IN_TYPES,
  MONEY_OUT_TYPES,
  PAYMENT_TEXTS,
  staffOrder,
  TRANSFER_GAP_MS,
  type MethodActivity,
  type MethodDetail,
  type MethodSave,
  type MethodType,
  type PaymentMethod,
} from "./paymentRules";

type Json = Record<string, unknown>;

export interface Movement {
  shopId: string;
  userId: string;
  methodId: string;
  amount: number;
  note: string | null;
}

export interface Transfer extends Movement {
  toMethodId: string;
}

const DAY_MS = 86_400_000;
const RECENT_LIMIT = 20;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);
const quoted = (types: readonly string[]) => types.map((t) => `'${t}'`).join(", ");
const finance = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/finance`;

const LIST_SQL = `SELECT m.id, m.name, m.bank_code, m.acct_no, m.terminal_id, m.is_active, m.type_id,
    t.code AS type_code, t.label AS type_label,
    COALESCE((SELECT MAX(a.is_default) FROM member_payment_methods a
      WHERE a.shop_id = m.shop_id AND a.method_id = m.id AND a.user_id = :user AND a.deleted_at IS NULL AND a.is_active = 1), 0) AS is_default,
    COALESCE((SELECT SUM(b.balance) FROM transaction_balance_lc b WHERE b.shop_id = m.shop_id AND b.payment_method_id = m.id), 0) AS balance,
    COALESCE((SELECT SUM(x.amount) FROM transactions x WHERE x.shop_id = m.shop_id AND x.payment_method_id = m.id AND x.deleted_at IS NULL
      AND x.created_at >= :since AND x.type IN (${quoted(MONEY_IN_TYPES)})), 0) AS in_30d,
    COALESCE((SELECT SUM(x.amount) FROM transactions x WHERE x.shop_id = m.shop_id AND x.payment_method_id = m.id AND x.deleted_at IS NULL
      AND x.created_at >= :since AND x.type IN (${quoted(MONEY_OUT_TYPES)})), 0) AS out_30d,
    (SELECT COUNT(DISTINCT a.user_id) FROM member_payment_methods a
      WHERE a.shop_id = m.shop_id AND a.method_id = m.id AND a.deleted_at IS NULL AND a.is_active = 1) AS staff_count
  FROM shop_payment_methods m
  LEFT JOIN payment_method_types t ON t.id = m.type_id
  WHERE m.shop_id = :shop AND m.deleted_at IS NULL`;

const STAFF_SQL = `SELECT a.user_id, a.is_default, COALESCE(NULLIF(TRIM(u.full_name), ''), u.email, 'Unnamed') AS name
  FROM member_payment_methods a LEFT JOIN users u ON u.id = a.user_id
  WHERE a.shop_id = :shop AND a.method_id = :id AND a.deleted_at IS NULL AND a.is_active = 1`;

const RECENT_SQL = `SELECT id, type, amount, note, created_at FROM transactions
  WHERE shop_id = :shop AND payment_method_id = :id AND deleted_at IS NULL
  ORDER BY created_at DESC, id DESC LIMIT ${RECENT_LIMIT}`;

function methodOf(r: Json): PaymentMethod {
  const type = (typeof r.type === "object" && r.type !== null ? r.type : {}) as Json;
  return {
    id: String(r.id),
    name: String(r.name ?? ""),
    type: { id: String(type.id ?? r.type_id ?? ""), code: String(type.code ?? r.type_code ?? ""), label: String(type.label ?? r.type_label ?? "") },
    bank_code: textOrNull(r.bank_code),
    acct_no: textOrNull(r.acct_no),
    terminal_id: textOrNull(r.terminal_id),
    is_active: r.is_active === true || Number(r.is_active ?? 1) === 1,
    is_default: r.is_default === true || Number(r.is_default) === 1,
    balance: num(r.balance),
    in_30d: num(r.in_30d),
    out_30d: num(r.out_30d),
    staff_count: num(r.staff_count),
  };
}

function activityOf(r: Json): MethodActivity {
  const type = String(r.type ?? "");
  return { id: String(r.id), type, amount: num(r.amount), note: textOrNull(r.note), created_at: String(r.created_at ?? ""), direction: directionOf(type) };
}

const staffOf = (r: Json) => ({ user_id: String(r.user_id), name: String(r.name ?? "Unnamed"), is_default: r.is_default === true || Number(r.is_default) === 1 });

/** A server refusal the screens speak to, as the same failure the desktop throws. */
function fromServer(e: unknown): unknown {
  const code = ApiError.codeOf(e);
  const message = (e as Error).message;
  if (code === "forbidden") return new AppError(message, "NO_PERMISSIONS", e);
  if (code === "not_found") return new AppError(message, "NOT_FOUND", e);
  if (code === "insufficient_balance") return new AppError(message, "INSUFFICIENT_BALANCE", e);
  if (code === "bad_request") return new AppError(message, "VALIDATION_ERROR", e);
  return e;
}

async function server<T>(path: string, init: { method?: string; body?: unknown } = {}): Promise<T> {
  try {
    return await ApiClient.request<T>(path, init);
  } catch (e) {
    throw fromServer(e);
  }
}

async function liveMethod(shopId: string, id: string): Promise<{ id: string; name: string; type_id: string }> {
  const db = await SQLite.getDb();
  const row = await db.queryOne("SELECT id, name, type_id FROM shop_payment_methods WHERE id = :id AND shop_id = :shop AND deleted_at IS NULL", { id, shop: shopId });
  if (!row) throw new AppError(PAYMENT_TEXTS.notFound, "NOT_FOUND");
  return { id: String(row.id), name: String(row.name ?? ""), type_id: String(row.type_id) };
}

function moneyRow(shopId: string, userId: string, m: { id: string; type_id: string }, type: "funding" | "withdrawal", amount: number, note: string | null, at?: string): Json {
  return {
    id: crypto.randomUUID(), shop_id: shopId, type, payment_method_id: m.id, payment_method_type_id: m.type_id,
    amount, note, created_by: userId, ...(at ? { created_at: at, updated_at: at } : {}),
  };
}

function checkAmount(amount: number): void {
  if (!Number.isFinite(amount) || amount <= 0) throw new AppError("Amount must be more than 0", "VALIDATION_ERROR");
}

export const PaymentMethodsLocalRepo = {
  async list(shopId: string, userId: string, now = Date.now()): Promise<PaymentMethod[]> {
    const db = await SQLite.getDb();
    const rows = await db.query(LIST_SQL, { shop: shopId, user: userId, since: new Date(now - 30 * DAY_MS).toISOString() });
    return loadOrder(mergeMethods(rows.map(methodOf)));
  },

  async detail(shopId: string, methodId: string): Promise<MethodDetail> {
    const db = await SQLite.getDb();
    await liveMethod(shopId, methodId);
    const [staff, recent] = await Promise.all([db.query(STAFF_SQL, { shop: shopId, id: methodId }), db.query(RECENT_SQL, { shop: shopId, id: methodId })]);
    return { staff: staffOrder(staff.map(staffOf)), recent_transactions: recent.map(activityOf) };
  },

  async types(): Promise<MethodType[]> {
    const db = await SQLite.getDb();
    const rows = await db.query("SELECT id, code, label FROM payment_method_types WHERE deleted_at IS NULL ORDER BY label COLLATE NOCASE, id", {});
    return rows.map((r) => ({ id: String(r.id), code: String(r.code ?? ""), label: String(r.label ?? "") }));
  },

  /** An update when the method has an id, else a new method of the chosen type. */
  async save(shopId: string, userId: string, s: MethodSave): Promise<string> {
    const store = SQLite.getLocalStore();
    await EnsureLocalArgsRepo.ensurePermissions({ resource: "finances", action: s.id ? "UPDATE" : "CREATE", shopId, userId }, store.db);
    const fields = { name: s.name.trim(), bank_code: s.bankCode, acct_no: s.acctNo, terminal_id: s.terminalId, is_active: s.isActive === false ? 0 : 1 };
    if (s.id) {
      await liveMethod(shopId, s.id);
      await store.write({ shopId, tableName: "shop_payment_methods", operation: "upsert", rowId: s.id, payload: { id: s.id, ...fields, updated_at: new Date().toISOString() } });
      return s.id;
    }
    const id = crypto.randomUUID();
    await store.write({ shopId, tableName: "shop_payment_methods", operation: "upsert", rowId: id, isNew: true, payload: { id, shop_id: shopId, type_id: s.typeId, ...fields, is_default: 0 } });
    return id;
  },

  async fund(m: Movement): Promise<void> {
    checkAmount(m.amount);
    const store = SQLite.getLocalStore();
    await EnsureLocalArgsRepo.ensurePermissions({ resource: "finances", action: "UPDATE", shopId: m.shopId, userId: m.userId }, store.db);
    const method = await liveMethod(m.shopId, m.methodId);
    const row = moneyRow(m.shopId, m.userId, method, "funding", m.amount, m.note);
    await store.write({ shopId: m.shopId, tableName: "transactions", operation: "upsert", rowId: String(row.id), isNew: true, payload: row });
  },

  async withdraw(m: Movement): Promise<void> {
    checkAmount(m.amount);
    const store = SQLite.getLocalStore();
    await EnsureLocalArgsRepo.ensurePermissions({ resource: "finances", action: "UPDATE", shopId: m.shopId, userId: m.userId }, store.db);
    const method = await liveMethod(m.shopId, m.methodId);
    await EnsureBalance.covers(m.shopId, [{ methodId: method.id, amount: m.amount }]);
    const row = moneyRow(m.shopId, m.userId, method, "withdrawal", m.amount, m.note);
    await store.write({ shopId: m.shopId, tableName: "transactions", operation: "upsert", rowId: String(row.id), isNew: true, payload: row });
  },

  /** The withdrawal now and the funding three seconds later, both or neither. */
  async transfer(t: Transfer, now = Date.now()): Promise<void> {
    checkAmount(t.amount);
    if (t.methodId === t.toMethodId) throw new AppError(PAYMENT_TEXTS.sameMethod, "VALIDATION_ERROR");
    const store = SQLite.getLocalStore();
    await EnsureLocalArgsRepo.ensurePermissions({ resource: "finances", action: "UPDATE", shopId: t.shopId, userId: t.userId }, store.db);
    const from = await liveMethod(t.shopId, t.methodId);
    const to = await liveMethod(t.shopId, t.toMethodId);
    await EnsureBalance.covers(t.shopId, [{ methodId: from.id, amount: t.amount }]);
    const out = moneyRow(t.shopId, t.userId, from, "withdrawal", t.amount, t.note, new Date(now).toISOString());
    const into = moneyRow(t.shopId, t.userId, to, "funding", t.amount, t.note, new Date(now + TRANSFER_GAP_MS).toISOString());
    await store.transaction(async (w) => {
      for (const row of [out, into]) await w.write({ shopId: t.shopId, tableName: "transactions", operation: "upsert", rowId: String(row.id), isNew: true, payload: row });
    });
  },

  /** Makes the method the member's default, clearing their other defaults in the same transaction. */
  async setDefault(shopId: string, userId: string, methodId: string): Promise<void> {
    const db = await SQLite.getDb();
    const mine = await db.query(
      "SELECT id, method_id, is_default FROM member_payment_methods WHERE shop_id = :shop AND user_id = :user AND deleted_at IS NULL",
      { shop: shopId, user: userId },
    );
    const these = mine.filter((a) => a.method_id === methodId);
    if (these.length === 0) throw new AppError(PAYMENT_TEXTS.notAssigned, "NOT_FOUND");
    const now = new Date().toISOString();
    const store = SQLite.getLocalStore();
    await store.transaction(async (w) => {
      for (const a of mine) {
        const want = a.method_id === methodId ? 1 : 0;
        if (Number(a.is_default) === want) continue;
        await w.write({ shopId, tableName: "member_payment_methods", operation: "upsert", rowId: String(a.id), payload: { id: a.id, is_default: want, updated_at: now } });
      }
    });
  },
};

export const PaymentMethodsRemoteRepo = {
  async list(shopId: string): Promise<PaymentMethod[]> {
    const a = await server<{ data?: Json[] }>(`${finance(shopId)}/payment-methods`);
    return loadOrder(mergeMethods((a?.data ?? []).map(methodOf)));
  },

  async detail(shopId: string, methodId: string): Promise<MethodDetail> {
    const a = await server<{ staff?: Json[]; recent_transactions?: Json[] }>(`${finance(shopId)}/payment-methods/${encodeURIComponent(methodId)}/detail`);
    return { staff: staffOrder((a?.staff ?? []).map(staffOf)), recent_transactions: (a?.recent_transactions ?? []).map(activityOf) };
  },

  async types(shopId: string): Promise<MethodType[]> {
    const a = await server<{ data?: Json[] }>(`${finance(shopId)}/payment-method-types`);
    return (a?.data ?? []).map((r) => ({ id: String(r.id), code: String(r.code ?? ""), label: String(r.label ?? "") }));
  },

  async save(shopId: string, _userId: string, s: MethodSave): Promise<string> {
    const body = { name: s.name.trim(), acctNo: s.acctNo, bankCode: s.bankCode, terminalId: s.terminalId, isActive: s.isActive !== false };
    if (s.id) {
      await server(`${finance(shopId)}/payment-methods/${encodeURIComponent(s.id)}`, { method: "PATCH", body });
      return s.id;
    }
    const a = await server<{ id?: string }>(`${finance(shopId)}/payment-methods`, { method: "POST", body: { ...body, typeId: s.typeId } });
    return String(a?.id ?? "");
  },

  async fund(m: Movement): Promise<void> {
    await server(`${finance(m.shopId)}/payment-methods/${encodeURIComponent(m.methodId)}/fund`, { method: "POST", body: { amount: m.amount, note: m.note } });
  },

  async withdraw(m: Movement): Promise<void> {
    await server(`${finance(m.shopId)}/payment-methods/${encodeURIComponent(m.methodId)}/withdraw`, { method: "POST", body: { amount: m.amount, note: m.note } });
  },

  async transfer(t: Transfer): Promise<void> {
    if (t.methodId === t.toMethodId) throw new AppError(PAYMENT_TEXTS.sameMethod, "VALIDATION_ERROR");
    await server(`${finance(t.shopId)}/payment-methods/${encodeURIComponent(t.methodId)}/transfer`, {
      method: "POST", body: { toMethodId: t.toMethodId, amount: t.amount, note: t.note },
    });
  },

  /** The server is told of every other default first, so the member never ends with two. */
  async setDefault(shopId: string, _userId: string, methodId: string, methods: readonly PaymentMethod[]): Promise<void> {
    for (const m of methods) {
      if (m.id === methodId || !m.is_default) continue;
      await server(`${finance(shopId)}/member-payment-methods/${encodeURIComponent(m.id)}`, { method: "PATCH", body: { isDefault: false } });
    }
    await server(`${finance(shopId)}/member-payment-methods/${encodeURIComponent(methodId)}`, { method: "PATCH", body: { isDefault: true } });
  },
};

/** The repository of the runtime: the till's database on the desktop, the server in a browser. */
export const PaymentMethodsRepo = {
  list: (shopId: string, userId: string) => (isWebRuntime() ? PaymentMethodsRemoteRepo.list(shopId) : PaymentMethodsLocalRepo.list(shopId, userId)),
  detail: (shopId: string, methodId: string) => (isWebRuntime() ? PaymentMethodsRemoteRepo.detail(shopId, methodId) : PaymentMethodsLocalRepo.detail(shopId, methodId)),
  types: (shopId: string) => (isWebRuntime() ? PaymentMethodsRemoteRepo.types(shopId) : PaymentMethodsLocalRepo.types()),
  save: (shopId: string, userId: string, s: MethodSave) => (isWebRuntime() ? PaymentMethodsRemoteRepo.save(shopId, userId, s) : PaymentMethodsLocalRepo.save(shopId, userId, s)),
  fund: (m: Movement) => (isWebRuntime() ? PaymentMethodsRemoteRepo.fund(m) : PaymentMethodsLocalRepo.fund(m)),
  withdraw: (m: Movement) => (isWebRuntime() ? PaymentMethodsRemoteRepo.withdraw(m) : PaymentMethodsLocalRepo.withdraw(m)),
  transfer: (t: Transfer) => (isWebRuntime() ? PaymentMethodsRemoteRepo.transfer(t) : PaymentMethodsLocalRepo.transfer(t)),
  setDefault: (shopId: string, userId: string, methodId: string, methods: readonly PaymentMethod[]) =>
    isWebRuntime() ? PaymentMethodsRemoteRepo.setDefault(shopId, userId, methodId, methods) : PaymentMethodsLocalRepo.setDefault(shopId, userId, methodId),
};
