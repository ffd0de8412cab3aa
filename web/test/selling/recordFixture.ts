// A small shop on the real schema for recording sales: a seller allowed to sell, a location, a walk-in
// customer, and helpers that put stock, batches and base prices in place.
import type { NativeDouble } from "../support/nativeDouble";
import type { SaleRequest, SoldLineRequest } from "../../src/selling/recordSale";

export const SHOP = "5b000000-0000-4000-8000-000000000001";
export const SELLER = "5b000000-0000-4000-8000-0000000000a1";
export const LOCATION = "5b000000-0000-4000-8000-0000000000b1";
export const WALK_IN = "5b000000-0000-4000-8000-0000000000c1";
export const CUSTOMER = "5b000000-0000-4000-8000-0000000000c2";

export function insert(d: NativeDouble, table: string, row: Record<string, unknown>): void {
  const cols = Object.keys(row);
  d.db.prepare(`INSERT INTO ${table} (${cols.join(", ")}) VALUES (${cols.map(() => "?").join(", ")})`).run(...Object.values(row));
}

export function seedShop(d: NativeDouble, opts: { salesMask?: number; walkIn?: boolean; publicLocation?: boolean } = {}): void {
  insert(d, "roles", { id: "role-1", shop_id: SHOP, name: "Cashier", slug: "cashier" });
  insert(d, "role_permissions", { id: "rp-1", role_id: "role-1", resource: "sales", actions_mask: opts.salesMask ?? 3, shop_id: SHOP });
  insert(d, "user_shop_roles", { id: "usr-1", user_id: SELLER, shop_id: SHOP, role_id: "role-1" });
  insert(d, "shop_locations", { id: LOCATION, name: "Front", shop_id: SHOP, is_public: opts.publicLocation ? 1 : 0 });
  if (opts.walkIn !== false) insert(d, "customers", { id: WALK_IN, name: "Walk-in", shop_id: SHOP, created_by: SELLER, is_default: 1 });
}

export function item(d: NativeDouble, id: string, name: string, baseCost?: number, option: string | null = null): void {
  if (!d.db.prepare("SELECT 1 FROM inventory WHERE id = ?").get(id)) insert(d, "inventory", { id, name, shop_id: SHOP, created_by: SELLER });
  if (baseCost !== undefined) {
    insert(d, "item_pricing", { id: `price-${id}-${option ?? "item"}`, shop_id: SHOP, item_id: id, option_id: option, cost_price: baseCost, is_base: 1 });
  }
}

/** Confirmed stock of a key: a server ledger row (sync_seq above 0), as a download leaves it. */
export function stock(d: NativeDouble, itemId: string, qty: number, option: string | null = null): void {
  insert(d, "stock_ledger", {
    id: `open-${itemId}-${option ?? "item"}`, shop_id: SHOP, item_id: itemId, option_id: option, location_id: LOCATION,
    delta: qty, reason: "opening_stock", created_by: SELLER, sync_seq: 1,
  });
}

export function batch(d: NativeDouble, id: string, itemId: string, qty: number, cost: number | null, expiry: string | null, option: string | null = null): void {
  insert(d, "stock_batches", {
    id, shop_id: SHOP, item_id: itemId, option_id: option, location_id: LOCATION, batch_source: "purchase",
    qty_initial: qty, qty_remaining: qty, cost, expiry_date: expiry, source_ledger_id: "src", sync_seq: 1,
  });
}

export function line(itemId: string, quantity: number, total: number, more: Partial<SoldLineRequest> = {}): SoldLineRequest {
  return { p_item_id: itemId, p_option_id: null, p_quantity: quantity, p_free_qty: 0, p_total_price: total, p_tax_rate: 0, p_tax_mode_used: "none", ...more };
}

export function request(lines: SoldLineRequest[], more: Partial<SaleRequest> = {}): SaleRequest {
  const subtotal = lines.reduce((n, l) => n + l.p_total_price, 0);
  return {
    p_shop_id: SHOP, p_user_id: SELLER, p_customer_id: null, p_location_id: LOCATION, p_subtotal: subtotal, p_discount: 0,
    p_tax_amount: 0, p_deposit_amount: subtotal, p_payments: [{ methodId: "cash", methodTypeId: "type-cash", amount: subtotal }],
    p_due_on: null, p_sold_items: lines, ...more,
  };
}

export const SALE_TABLES = ["sales", "sold_items", "stock_ledger", "transactions", "reminders"] as const;

/** How many rows sales wrote, per table (opening stock left out), and the outbox rows. */
export function written(d: NativeDouble): Record<string, number> {
  const count = (sql: string) => Number((d.db.prepare(sql).get() as { n: number }).n);
  const out: Record<string, number> = {};
  for (const t of SALE_TABLES) out[t] = count(`SELECT COUNT(*) AS n FROM ${t} WHERE ${t === "stock_ledger" ? "reason = 'sale'" : "1"}`);
  out.sync_outbox = count("SELECT COUNT(*) AS n FROM sync_outbox");
  return out;
}
