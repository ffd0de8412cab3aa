// A new shop's rows in this computer's database, written at once after the server made the shop so
// that the till can open it before the first download. Plain inserts: the server already holds every
// row under the same ids, so nothing goes into the outbox; the download later confirms them.
import { failedBecause } from "../api/errors";
import type { HostDb } from "../db/host";

export const ALERT_DEFAULTS: ReadonlyArray<{ type: string; thresholds: object; conditions: object }> = [
  { type: "low_stock", thresholds: { high: 3, low: 5 }, conditions: { monthly_sales: 15 } },
  { type: "expiry", thresholds: { high: 3, low: 7 }, conditions: {} },
  { type: "expense_spike", thresholds: { high: 40 }, conditions: {} },
  { type: "trending", thresholds: { increase_percent: 100, minimum_sales: 1 }, conditions: { ignore_items_created_in_last_30_days: 1 } },
  { type: "no_sales", thresholds: { days: 30 }, conditions: { ignore_items_created_in_last_period: 1 } },
];

/** Ids of every row the seed writes; the server's answer names them (see `seedIdsFrom`). */
export interface SeedIds {
  member: string;
  userRole: string;
  location: string;
  memberLocation: string;
  settings: string;
  customer: string;
  paymentMethod: string;
  supplier: string;
  /** Alert setting id by type. */
  alerts: Record<string, string>;
}

export interface SeedShop {
  id: string;
  name: string;
  description: string | null;
  address: string | null;
  phone: string | null;
  email: string | null;
  logo_key: string | null;
  state: string | null;
  country: string | null;
  city: string | null;
  zip_code: string | null;
  public_id: string;
  created_at?: string | null;
}

export interface SeedInput {
  shop: SeedShop;
  ownerId: string;
  currency: string;
  ids: SeedIds;
  /** The server's owner role and cash type, used when this computer has not downloaded them yet. */
  ownerRole: { id: string; name: string } | null;
  cashType: { id: string; label: string } | null;
}

export const SEED_COPY = {
  ownerRoleMissing: "Owner role not found",
  cashTypeMissing: "Cash method type not found",
  failed: "Error creating shop from RPC: ",
  mainLocation: "Main Location",
  defaultCustomer: "Default",
  cash: "Cash",
  supplier: "General Supplier",
  placeholderPhone: "0000000000",
} as const;

export function newSeedIds(uuid: () => string = () => crypto.randomUUID()): SeedIds {
  return {
    member: uuid(), userRole: uuid(), location: uuid(), memberLocation: uuid(), settings: uuid(), customer: uuid(),
    paymentMethod: uuid(), supplier: uuid(), alerts: Object.fromEntries(ALERT_DEFAULTS.map((a) => [a.type, uuid()])),
  };
}

/** The ids the server answered with, each falling back to the one this device proposed. */
export function seedIdsFrom(answer: unknown, proposed: SeedIds): SeedIds {
  const a = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
  const pick = (k: keyof Omit<SeedIds, "alerts">) => (typeof a[k] === "string" && a[k] !== "" ? (a[k] as string) : proposed[k]);
  const alertsIn = typeof a.alerts === "object" && a.alerts !== null ? (a.alerts as Record<string, unknown>) : {};
  const alerts: Record<string, string> = {};
  for (const t of Object.keys(proposed.alerts)) alerts[t] = typeof alertsIn[t] === "string" ? (alertsIn[t] as string) : proposed.alerts[t]!;
  return {
    member: pick("member"), userRole: pick("userRole"), location: pick("location"), memberLocation: pick("memberLocation"),
    settings: pick("settings"), customer: pick("customer"), paymentMethod: pick("paymentMethod"), supplier: pick("supplier"), alerts,
  };
}

type Op = { sql: string; params: Record<string, unknown> };

function insert(table: string, row: Record<string, unknown>): Op {
  const cols = Object.keys(row);
  return {
    sql: `INSERT OR REPLACE INTO ${table} (${cols.join(", ")}) VALUES (${cols.map((c) => `:${c}`).join(", ")})`,
    params: row,
  };
}

/** The seed's statements, in the order they run, for the owner role and cash type already settled. */
export function seedStatements(input: SeedInput, ownerRoleId: string, cashTypeId: string): Op[] {
  const { shop, ownerId, ids } = input;
  const shopId = shop.id;
  const ops: Op[] = [
    insert("shops", shopRow(shop, ownerId)),
    insert("shop_members", { id: ids.member, user_id: ownerId, shop_id: shopId, is_active: 1 }),
    insert("user_shop_roles", { id: ids.userRole, user_id: ownerId, shop_id: shopId, role_id: ownerRoleId }),
    insert("shop_locations", { id: ids.location, name: SEED_COPY.mainLocation, shop_id: shopId, is_default: 1, is_archived: 0 }),
    insert("member_locations", { id: ids.memberLocation, shop_id: shopId, user_id: ownerId, location_id: ids.location, is_default: 1, is_active: 1 }),
    ...ALERT_DEFAULTS.map((a) =>
      insert("alert_settings", {
        id: ids.alerts[a.type], shop_id: shopId, type: a.type, enabled: 1,
        thresholds: JSON.stringify(a.thresholds), conditions: JSON.stringify(a.conditions),
      }),
    ),
    insert("shop_settings", {
      id: ids.settings, shop_id: shopId, currency: input.currency, sellers_note: null, enable_alerts: 1, default_tax_rate: 0,
      shop_description_on_receipt: 1, receipt_footer: null, send_daily_report: 1, show_returns_and_warranty: 0,
    }),
    insert("customers", {
      id: ids.customer, name: SEED_COPY.defaultCustomer, phone: SEED_COPY.placeholderPhone, shop_id: shopId, created_by: ownerId,
      is_active: 1, is_default: 1,
    }),
    insert("shop_payment_methods", {
      id: ids.paymentMethod, shop_id: shopId, type_id: cashTypeId, name: SEED_COPY.cash, is_default: 1, is_active: 1,
    }),
    insert("suppliers", {
      id: ids.supplier, shop_id: shopId, name: SEED_COPY.supplier, phone: SEED_COPY.placeholderPhone, is_active: 1, is_default: 1,
    }),
  ];
  return ops;
}

/** The shop's row; without the server's creation time the column's default (now) applies. */
function shopRow(shop: SeedShop, ownerId: string): Record<string, unknown> {
  const { created_at, ...rest } = shop;
  return created_at ? { ...rest, owner_id: ownerId, created_at } : { ...rest, owner_id: ownerId };
}

async function settle(db: HostDb, input: SeedInput): Promise<{ role: string; cash: string; extra: Op[] }> {
  const extra: Op[] = [];
  const localRole = await db.queryOne(
    "SELECT id FROM roles WHERE slug = 'owner' AND is_system = 1 AND deleted_at IS NULL AND (shop_id = :shop OR shop_id IS NULL) ORDER BY shop_id IS NULL LIMIT 1",
    { shop: input.shop.id },
  );
  let role = localRole ? String(localRole.id) : null;
  if (!role && input.ownerRole) {
    role = input.ownerRole.id;
    extra.push({
      sql: "INSERT OR IGNORE INTO roles (id, shop_id, name, slug, is_system, is_mutable) VALUES (:id, :shop_id, :name, 'owner', 1, 0)",
      params: { id: role, shop_id: input.shop.id, name: input.ownerRole.name },
    });
  }
  if (!role) throw new Error(SEED_COPY.ownerRoleMissing);
  const localCash = await db.queryOne("SELECT id FROM payment_method_types WHERE code = 'cash' AND deleted_at IS NULL LIMIT 1", {});
  let cash = localCash ? String(localCash.id) : null;
  if (!cash && input.cashType) {
    cash = input.cashType.id;
    extra.push({
      sql: "INSERT OR IGNORE INTO payment_method_types (id, code, label) VALUES (:id, 'cash', :label)",
      params: { id: cash, label: input.cashType.label },
    });
  }
  if (!cash) throw new Error(SEED_COPY.cashTypeMissing);
  return { role, cash, extra };
}

/** Writes the new shop's rows in one transaction; a failure leaves none of them. */
export async function seedNewShop(db: HostDb, input: SeedInput): Promise<void> {
  try {
    const { role, cash, extra } = await settle(db, input);
    const ops = [...extra, ...seedStatements(input, role, cash)];
    await db.withTransaction(async (tx) => {
      for (const op of ops) await tx.execute(op.sql, op.params);
    });
  } catch (e) {
    throw failedBecause(SEED_COPY.failed, "DB_ERROR", e);
  }
}
