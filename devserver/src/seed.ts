// Seed data: the default demo shop, and the reading of a seed file.
//
// A seed file is JSON: { "lsn_start"?: "HI/LO", "schema"?: [table definitions], "tables": { name: [rows] } }.
// It replaces the default shop entirely.

import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { parseLsn } from "./lsn.js";
import type { Row, Seed } from "./store.js";
import { BUILTIN_TABLES, mergeTableDefs, type TableDef } from "./tables.js";

export interface LoadedSeed {
  seed: Seed;
  tables: TableDef[];
  lsnStart: bigint | null;
}

/** A name-based UUID (version 5 layout), so seeded ids are the same on every run. */
export function seedId(name: string): string {
  const h = createHash("sha1").update("brenvik-devserver:" + name).digest();
  h[6] = (h[6] & 0x0f) | 0x50;
  h[8] = (h[8] & 0x3f) | 0x80;
  const x = h.subarray(0, 16).toString("hex");
  return `${x.slice(0, 8)}-${x.slice(8, 12)}-${x.slice(12, 16)}-${x.slice(16, 20)}-${x.slice(20, 32)}`;
}

export function readSeedFile(path: string): LoadedSeed {
  let doc: unknown;
  try {
    doc = JSON.parse(readFileSync(path, "utf8"));
  } catch (e) {
    throw new Error(`seed ${path}: ${(e as Error).message}`);
  }
  return checkSeed(doc);
}

/** Validates a seed document: known tables, rows with a text id, columns the table has. */
export function checkSeed(doc: unknown): LoadedSeed {
  if (typeof doc !== "object" || doc === null || Array.isArray(doc)) throw new Error("seed: top level must be an object");
  const d = doc as Record<string, unknown>;
  const tables = mergeTableDefs(BUILTIN_TABLES, d.schema);
  let lsnStart: bigint | null = null;
  if (d.lsn_start !== undefined) {
    lsnStart = typeof d.lsn_start === "string" ? parseLsn(d.lsn_start) : null;
    if (lsnStart === null) throw new Error(`seed: lsn_start ${JSON.stringify(d.lsn_start)} is not an LSN`);
  }
  const src = d.tables ?? {};
  if (typeof src !== "object" || src === null || Array.isArray(src)) throw new Error("seed: \"tables\" must be an object");
  const byName = new Map(tables.map((t) => [t.name, t]));
  const out: Record<string, Row[]> = {};
  for (const [name, rows] of Object.entries(src as Record<string, unknown>)) {
    const def = byName.get(name);
    if (!def) throw new Error(`seed: unknown table ${name}`);
    if (!Array.isArray(rows)) throw new Error(`seed: table ${name} must be an array of rows`);
    const seen = new Set<string>();
    out[name] = rows.map((r, i) => {
      if (typeof r !== "object" || r === null || Array.isArray(r)) throw new Error(`seed: ${name}[${i}] is not an object`);
      const row = r as Row;
      if (typeof row.id !== "string" || row.id === "") throw new Error(`seed: ${name}[${i}] needs a text id`);
      if (seen.has(row.id)) throw new Error(`seed: ${name} has id ${row.id} twice`);
      seen.add(row.id);
      const unknown = Object.keys(row).filter((k) => !def.columns.includes(k));
      if (unknown.length) throw new Error(`seed: ${name}[${i}] has unknown columns ${unknown.join(", ")}`);
      return row;
    });
  }
  return { seed: { tables: out }, tables, lsnStart };
}

export const RESOURCES = [
  "sales", "orders", "purchases", "transfers", "expenses", "alerts", "discounts_and_freebies",
  "inventory", "customers", "staff", "reports", "finances", "store_settings",
];

// READ 1, CREATE 2, UPDATE 4, DELETE 8
const ALL = 15;
export const ROLE_MASKS: Record<string, Record<string, number>> = {
  owner: Object.fromEntries(RESOURCES.map((r) => [r, r === "discounts_and_freebies" ? 7 : ALL])),
  manager: {
    sales: ALL, orders: ALL, purchases: ALL, transfers: ALL, expenses: 7, alerts: 7, discounts_and_freebies: 7,
    inventory: ALL, customers: ALL, staff: 1, reports: 1, finances: 1, store_settings: 1,
  },
  cashier: { sales: 3, orders: 1, discounts_and_freebies: 1, inventory: 1, customers: 3, alerts: 1 },
};

const GOODS: Array<[string, string, number]> = [
  // name, category, base price
  ["Rice", "Groceries", 5200], ["Beans", "Groceries", 3100], ["Garri", "Groceries", 1800], ["Semolina", "Groceries", 2400],
  ["Spaghetti", "Groceries", 850], ["Macaroni", "Groceries", 800], ["Noodles", "Groceries", 300], ["Oats", "Groceries", 2100],
  ["Sugar", "Groceries", 1200], ["Salt", "Groceries", 350], ["Flour", "Groceries", 1900], ["Palm oil", "Groceries", 2600],
  ["Vegetable oil", "Groceries", 2900], ["Tomato paste", "Groceries", 450], ["Seasoning cubes", "Groceries", 600],
  ["Milk powder", "Dairy", 2800], ["Evaporated milk", "Dairy", 750], ["Yoghurt", "Dairy", 900], ["Butter", "Dairy", 1600],
  ["Cheese", "Dairy", 2500], ["Orange juice", "Drinks", 1300], ["Apple juice", "Drinks", 1350], ["Cola", "Drinks", 400],
  ["Lemon soda", "Drinks", 400], ["Bottled water", "Drinks", 250], ["Malt drink", "Drinks", 500], ["Energy drink", "Drinks", 700],
  ["Tea bags", "Drinks", 1100], ["Instant coffee", "Drinks", 2300], ["Cocoa drink", "Drinks", 2000],
  ["Biscuits", "Snacks", 350], ["Crackers", "Snacks", 450], ["Chin chin", "Snacks", 600], ["Plantain chips", "Snacks", 500],
  ["Groundnuts", "Snacks", 400], ["Chocolate bar", "Snacks", 650], ["Sweets", "Snacks", 200], ["Popcorn", "Snacks", 350],
  ["Bath soap", "Toiletries", 550], ["Toothpaste", "Toiletries", 900], ["Toothbrush", "Toiletries", 450], ["Shampoo", "Toiletries", 1800],
  ["Body lotion", "Toiletries", 2200], ["Deodorant", "Toiletries", 1700], ["Tissue roll", "Toiletries", 300], ["Sanitary pads", "Toiletries", 1100],
  ["Detergent", "Household", 1500], ["Bleach", "Household", 900], ["Dish soap", "Household", 800], ["Air freshener", "Household", 1400],
  ["Insecticide", "Household", 1900], ["Candles", "Household", 500], ["Matches", "Household", 100], ["Batteries", "Household", 700],
  ["Light bulb", "Household", 1200], ["Exercise book", "Stationery", 350], ["Ballpoint pen", "Stationery", 150], ["Pencil", "Stationery", 100],
  ["Envelope", "Stationery", 80], ["Glue stick", "Stationery", 400],
];
const SIZES: Array<[string, number]> = [["small", 0.6], ["medium", 1], ["large", 1.7], ["family pack", 2.9], ["carton", 11]];

/** EAN-13 in the in-store range (prefix 20) with its check digit. */
function ean13(n: number): string {
  const body = "20" + String(n).padStart(10, "0");
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(body[i]) * (i % 2 === 0 ? 1 : 3);
  return body + String((10 - (sum % 10)) % 10);
}

/** The demo shop: staff with roles and rights, a location, payment methods, a default customer, 300 products. */
export function defaultSeed(): LoadedSeed {
  const shop = seedId("shop:main");
  const people = [
    { key: "owner", full_name: "Amara Okafor", email: "owner@shop.test", phone_number: "+2348000000001" },
    { key: "manager", full_name: "Bola Adeyemi", email: "manager@shop.test", phone_number: "+2348000000002" },
    { key: "cashier", full_name: "Chidi Eze", email: "cashier@shop.test", phone_number: "+2348000000003" },
  ].map((p) => ({ ...p, id: seedId("user:" + p.key) }));
  const owner = people[0].id;
  const location = seedId("location:main");

  const t: Record<string, Row[]> = {};
  t.users = people.map((p) => ({
    id: p.id, full_name: p.full_name, email: p.email, phone_number: p.phone_number, is_system_actor: 0,
    open_for_roles: 0, linked_providers: "[]",
  }));
  t.shops = [{
    id: shop, name: "Corner Shop", description: "Groceries and household goods", address: "12 Market Road",
    phone: "+2348000000000", email: "hello@shop.test", owner_id: owner, state: "Lagos", country: "NG", city: "Lagos",
    zip_code: "100001", public_id: "corner-shop",
  }];
  t.shop_settings = [{
    id: seedId("settings:main"), shop_id: shop, currency: "NGN", send_daily_report: 0, enable_alerts: 1, stock_guard: 1,
    show_returns_and_warranty: 0, default_tax_rate: 0, tax_mode: "inclusive", receipt_footer: "Thank you for shopping with us",
    // The column's default as every till's schema has it: a till's first change of the design starts from it.
    receipt_config: '{"paper_width":"80mm","show_logo":true,"show_customer_name":true,"show_customer_email":true,"show_unit_price":true,"show_tax_per_line":false,"show_discount_line":true,"show_cashier_name":false,"show_transaction_id":true,"show_datetime":true,"show_payment_method":true,"show_qr_code":true,"show_returns_and_warranty":true}',
  }];
  t.shop_locations = [{ id: location, name: "Main shop", shop_id: shop, is_default: 1, is_archived: 0, is_public: 0 }];
  t.shop_members = people.map((p) => ({ id: seedId("member:" + p.key), user_id: p.id, shop_id: shop, is_active: 1 }));

  t.roles = Object.keys(ROLE_MASKS).map((slug) => ({
    id: seedId("role:" + slug), shop_id: shop, name: slug[0].toUpperCase() + slug.slice(1), slug, is_system: 1,
    is_mutable: slug === "owner" ? 0 : 1,
  }));
  t.role_permissions = [];
  for (const [slug, masks] of Object.entries(ROLE_MASKS)) {
    for (const resource of RESOURCES) {
      const cashierOwn = slug === "cashier" && resource === "sales";
      t.role_permissions.push({
        id: seedId(`perm:${slug}:${resource}`), role_id: seedId("role:" + slug), resource,
        actions_mask: masks[resource] ?? 0, read_window_hours: cashierOwn ? 24 : null, is_system: 1,
        view_own_records: cashierOwn ? 1 : 0, shop_id: shop,
      });
    }
  }
  t.user_shop_roles = people.map((p) => ({
    id: seedId("usr:" + p.key), user_id: p.id, shop_id: shop, role_id: seedId("role:" + p.key),
  }));

  // The till offers card payments for the type code "card_pos"; the seed key stays "card" so ids hold.
  const types = [["cash", "cash", "Cash"], ["card", "card_pos", "Card"], ["bank_transfer", "bank_transfer", "Bank transfer"], ["mobile_money", "mobile_money", "Mobile money"]];
  t.payment_method_types = types.map(([key, code, label]) => ({ id: seedId("pmtype:" + key), code, label }));
  const methods = [
    { key: "cash", type: "cash", name: "Cash drawer", is_default: 1 },
    { key: "card", type: "card", name: "Card terminal", is_default: 0, terminal_id: "TERM-0001" },
    { key: "bank", type: "bank_transfer", name: "Shop bank account", is_default: 0, bank_code: "058", acct_no: "0123456789" },
  ];
  t.shop_payment_methods = methods.map((m) => ({
    id: seedId("pm:" + m.key), shop_id: shop, type_id: seedId("pmtype:" + m.type), name: m.name,
    bank_code: m.bank_code ?? null, acct_no: m.acct_no ?? null, terminal_id: m.terminal_id ?? null,
    is_default: m.is_default, is_active: 1,
  }));
  t.member_payment_methods = people.flatMap((p) => methods.map((m) => ({
    id: seedId(`mpm:${p.key}:${m.key}`), shop_id: shop, user_id: p.id, method_id: seedId("pm:" + m.key),
    is_default: m.is_default, is_active: 1,
  })));
  t.member_locations = people.map((p) => ({
    id: seedId("mloc:" + p.key), shop_id: shop, user_id: p.id, location_id: location, is_default: 1, is_active: 1,
  }));

  // A new product is measured in the first base measurement by age: pieces, not kilograms.
  t.measurements = [["piece", "Piece", 1], ["pack", "Pack", 0], ["kg", "Kg", 1]].map(([key, name, base], i) => ({
    id: seedId("measure:" + key), shop_id: null, name, is_system: 1, base,
    created_at: new Date(Date.UTC(2024, 0, 1, 0, 0, i)).toISOString(),
  }));
  const categories = [...new Set(GOODS.map((g) => g[1]))];
  t.item_categories = categories.map((c) => ({ id: seedId("category:" + c), shop_id: shop, name: c }));

  // The shop's default supplier takes purchases made without one; the other is a named wholesaler.
  t.suppliers = [
    { id: seedId("supplier:general"), shop_id: shop, name: "General supplier", is_active: 1, is_default: 1 },
    { id: seedId("supplier:wholesale"), shop_id: shop, name: "Adebayo Wholesale", phone: "+2348030000001", is_active: 1, is_default: 0 },
  ];

  // Each product has the rows the product form's save gives it (its barcode in item_barcodes, where every
  // look-up reads it), so the till, the search and the lists all see the same demo shop.
  t.inventory = [];
  t.item_barcodes = [];
  t.item_category_lists = [];
  t.item_pricing = [];
  t.stock_ledger = [];
  t.stock_batches = [];
  let n = 0;
  for (const [good, category, price] of GOODS) {
    for (const [size, factor] of SIZES) {
      n += 1;
      const item = seedId("item:" + n);
      const selling = Math.round((price * factor) / 50) * 50 || 50;
      const cost = Math.round(selling * 0.8);
      const qty = (n * 7) % 40;
      t.inventory.push({
        id: item, name: `${good} (${size})`, description: null, specs: null, notes: null, brand_id: null, shop_id: shop, has_options: 0, is_active: 1,
        is_public: 1, tax_rate: 0, tax_mode: "global", low_stock_alert: 3, created_by: owner, updated_by: owner,
      });
      t.item_barcodes.push({
        id: seedId("barcode:" + n), shop_id: shop, item_id: item, option_id: null, barcode: ean13(n), is_primary: 1, deleted_at: null,
      });
      t.item_category_lists.push({ id: seedId("icl:" + n), shop_id: shop, item_id: item, category_id: seedId("category:" + category), deleted_at: null });
      t.item_pricing.push({
        id: seedId("price:" + n), shop_id: shop, item_id: item, option_id: null, measurement_id: seedId("measure:piece"), multiplier: 1,
        cost_price: cost, selling_price: selling, is_base: 1, deleted_at: null,
      });
      if (qty > 0) {
        const ledger = seedId("ledger:" + n);
        t.stock_ledger.push({
          id: ledger, shop_id: shop, item_id: item, option_id: null, location_id: location, delta: qty, reason: "opening_stock",
          ref_type: null, ref_id: null, balance_after: qty, entry_no: 1, created_by: owner,
        });
        t.stock_batches.push({
          id: seedId("batch:" + n), shop_id: shop, item_id: item, option_id: null, location_id: location, batch_source: "opening_stock",
          qty_initial: qty, qty_remaining: qty, cost, expiry_date: null, source_ledger_id: ledger, created_by: owner,
        });
      }
    }
  }

  // The kinds of removal every shop has; a shop adds its own beside them.
  t.removed_item_categories = [["damaged", "Damaged", "#ef4444", 1], ["expired", "Expired", "#f97316", 1], ["lost", "Lost or stolen", "#8b5cf6", 1], ["miscount", "Miscount", "#6b7280", 0]].map(
    ([key, name, color, pnl]) => ({ id: seedId("removal:" + key), shop_id: null, name, color, affects_pnl: pnl, is_system: 1 }),
  );
  t.removed_items = [];

  t.customers = [
    { key: "walk-in", name: "Walk-in customer", is_default: 1 },
    { key: "ngozi", name: "Ngozi Balogun", phone: "+2348000000101", is_default: 0 },
    { key: "tunde", name: "Tunde Bakare", phone: "+2348000000102", is_default: 0, owing_cap: 20000 },
  ].map((c) => ({
    id: seedId("customer:" + c.key), name: c.name, phone: c.phone ?? null, shop_id: shop, created_by: owner,
    is_active: 1, is_default: c.is_default, default_discount: 0, owing_cap: c.owing_cap ?? null,
  }));
  t.sales = [];
  t.sold_items = [];
  t.transactions = [];

  return checkSeed({ tables: t });
}
