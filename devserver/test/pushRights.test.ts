// Rights on the sync push. Every table a till may push, inserted, changed and deleted by the owner,
// the manager, the cashier and a custom role, against a hand-worked table of answers, and against the
// answer of the REST route that makes the same change where one exists. Then the ways round the rights
// a cashier's till once found, and a paired till, which pushes as the seller of each selling turn.

import assert from "node:assert/strict";
import { generateKeyPairSync } from "node:crypto";
import { after, before, beforeEach, describe, test } from "node:test";
import { seedId, RESOURCES } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { BUILTIN_TABLES } from "../src/tables.js";
import { principalOf, tillsOf } from "../src/tills.js";
import { CASHIER, OWNER, SHOP, call, control, push, signIn, start, upsert, type Answer } from "./helpers.js";

type Role = "owner" | "manager" | "cashier" | "clerk";
type Op = "insert" | "update" | "delete";
type Row = Record<string, unknown>;

const ROLES: Role[] = ["owner", "manager", "cashier", "clerk"];
const OPS: Op[] = ["insert", "update", "delete"];
const MANAGER = seedId("user:manager");
const CLERK = seedId("user:clerk");
const USER: Record<Role, string> = { owner: OWNER, manager: MANAGER, cashier: CASHIER, clerk: CLERK };
const LOCATION = seedId("location:main");
const CLERK_ROLE = seedId("role:clerk");

// A custom role with partial rights: changes products but adds none, adds customers but changes none,
// deletes expenses it may not edit, edits settings and staff, adds payment accounts but moves no money,
// changes sales but records none, adds suppliers and purchases but changes none.
const CLERK_MASKS: Record<string, number> = {
  inventory: 5, customers: 3, expenses: 9, store_settings: 5, staff: 5, finances: 3, sales: 5, purchases: 3, discounts_and_freebies: 1,
};

let dev: DevServer;
const token = {} as Record<Role, string>;


const ch = (table: string, row: Row) => ({ table, row });

function clerkRows() {
  return [
    ch("users", { id: CLERK, full_name: "Dayo Clerk", email: "clerk@shop.test" }),
    ch("shop_members", { id: seedId("member:clerk"), user_id: CLERK, shop_id: SHOP, is_active: 1 }),
    ch("roles", { id: CLERK_ROLE, shop_id: SHOP, name: "Stock clerk", slug: "stock-clerk", is_system: 0, is_mutable: 1 }),
    ...RESOURCES.map((resource) =>
      ch("role_permissions", {
        id: seedId(`perm:clerk:${resource}`), role_id: CLERK_ROLE, resource, actions_mask: CLERK_MASKS[resource] ?? 0, shop_id: SHOP,
        is_system: 0, view_own_records: 0, read_window_hours: null,
      }),
    ),
    ch("user_shop_roles", { id: seedId("usr:clerk"), user_id: CLERK, shop_id: SHOP, role_id: CLERK_ROLE }),
  ];
}

const ITEM = "fx-item";
const SALE = "fx-sale";
const PURCHASE = "fx-purchase";

// The records the fixture rows hang on.
const PARENTS = [
  ch("inventory", { id: ITEM, shop_id: SHOP, name: "Fixture product", is_active: 1, has_options: 0 }),
  ch("item_categories", { id: "fx-cat", shop_id: SHOP, name: "Fixture category" }),
  ch("sales", {
    id: SALE, shop_id: SHOP, quantity: 1, total_price: 100, tax_amount: 0, discount: 0, deposit: 100, sold_by: CASHIER,
    customer_id: seedId("customer:walkin"), sales_location_id: LOCATION, receipt_no: "BV-SAL-FX",
  }),
  ch("purchases", { id: PURCHASE, shop_id: SHOP, location_id: LOCATION, supplier_id: seedId("supplier:general"), total_cost: 100, amount_paid: 100, amount_due: 0 }),
  ch("purchased_items", { id: "fx-pitem", shop_id: SHOP, purchase_id: PURCHASE, inventory_id: ITEM, quantity: 1, cost_price: 100 }),
  ch("sales_refunds", { id: "fx-refund", shop_id: SHOP, sales_id: SALE, location_id: LOCATION, refund_amount: 10, reason: "fixture" }),
  ch("purchase_returns", { id: "fx-return", shop_id: SHOP, purchase_id: PURCHASE, location_id: LOCATION, reason: "fixture", items_total: 0 }),
  ch("purchase_wishlist", { id: "fx-list", shop_id: SHOP, title: "Fixture list", is_shared: 1, created_by: OWNER }),
];

/** Per table: a row of the shop (without id) and a change to it. */
const ROWS: Record<string, { row: Row; patch: Row }> = {
  shop_settings: { row: { currency: "NGN", tax_mode: "inclusive", default_tax_rate: 0 }, patch: { receipt_footer: "Come again" } },
  shop_locations: { row: { name: "Back store", is_default: 0, is_archived: 0, is_public: 0 }, patch: { name: "Front store" } },
  staff_access_hours: { row: { user_id: MANAGER, type: "shop_scoped", is_24_hours: 0 }, patch: { type: "specific", is_24_hours: 1 } },
  shop_payment_methods: { row: { type_id: seedId("pmtype:card"), name: "Second card", is_default: 0, is_active: 1 }, patch: { name: "Old card" } },
  member_payment_methods: { row: { user_id: MANAGER, method_id: seedId("pm:card"), is_default: 0, is_active: 1 }, patch: { is_active: 0 } },
  member_locations: { row: { user_id: MANAGER, location_id: LOCATION, is_default: 0, is_active: 1 }, patch: { is_active: 0 } },
  user_shop_roles: { row: { user_id: CASHIER, role_id: seedId("role:cashier") }, patch: { role_id: seedId("role:manager") } },
  measurements: { row: { name: "crate", is_system: 0, base: "piece" }, patch: { name: "big crate" } },
  item_categories: { row: { name: "Spices" }, patch: { name: "Herbs" } },
  inventory: { row: { name: "Pepper", is_active: 1, has_options: 0 }, patch: { name: "Black pepper" } },
  item_options: { row: { item_id: ITEM, name: "Red", is_active: 1 }, patch: { name: "Blue" } },
  item_category_lists: { row: { item_id: ITEM, category_id: "fx-cat" }, patch: { category_id: null } },
  item_barcodes: { row: { item_id: ITEM, barcode: "2000000090047", is_primary: 0 }, patch: { barcode: "2000000090054" } },
  product_assets: { row: { item_id: ITEM, type: "image", sha256: "ab", base_path: "p/ab", mime_type: "image/webp", is_primary: 0, position: 1 }, patch: { position: 2 } },
  item_pricing: {
    row: { item_id: ITEM, measurement_id: seedId("measure:piece"), multiplier: 6, cost_price: 600, selling_price: 900, is_base: 0 },
    patch: { selling_price: 1 },
  },
  stock_ledger: { row: { item_id: ITEM, location_id: LOCATION, delta: 5, reason: "adjustment", ref_type: "stock_batch" }, patch: { delta: 6 } },
  stock_batches: { row: { item_id: ITEM, location_id: LOCATION, batch_source: "adjustment", qty_initial: 5, qty_remaining: 5, cost: 10 }, patch: { qty_remaining: 4 } },
  removed_item_categories: { row: { name: "Broken", affects_pnl: 1, is_system: 0 }, patch: { name: "Cracked" } },
  customers: { row: { name: "Ada Obi", phone: "08000000009", is_active: 1, is_default: 0 }, patch: { name: "Ada Okafor" } },
  sales: {
    row: { quantity: 1, total_price: 50, tax_amount: 0, discount: 0, deposit: 50, sold_by: CASHIER, customer_id: seedId("customer:walkin"), sales_location_id: LOCATION },
    patch: { discount: 10 },
  },
  sold_items: { row: { sales_id: SALE, item_id: ITEM, quantity: 1, total_price: 100, total_profit: 10 }, patch: { line_note: "gift" } },
  transactions: { row: { type: "sale", sales_id: SALE, payment_method_id: seedId("pm:cash"), amount: 100, created_by: CASHIER }, patch: { note: "cash" } },
  reminders: { row: { sale_id: SALE, type: "sale", due_on: "2030-01-02", remind_on: "2030-01-01" }, patch: { due_on: "2030-02-02" } },
  sales_refunds: { row: { sales_id: SALE, location_id: LOCATION, refund_amount: 5, reason: "broken" }, patch: { reason: "late" } },
  sales_refund_items: { row: { sales_refund_id: "fx-refund", item_id: ITEM, qty: 1, unit_price: 5 }, patch: { qty: 2 } },
  item_brands: { row: { name: "Acme" }, patch: { name: "Acme Foods" } },
  suppliers: { row: { name: "Mama Put Supplies", is_active: 1, is_default: 0 }, patch: { name: "Mama Supplies" } },
  purchases: { row: { location_id: LOCATION, supplier_id: seedId("supplier:general"), total_cost: 50, amount_paid: 50, amount_due: 0 }, patch: { invoice_no: "INV-9" } },
  purchased_items: { row: { purchase_id: PURCHASE, inventory_id: ITEM, quantity: 1, cost_price: 50 }, patch: { quantity: 2 } },
  purchase_returns: { row: { purchase_id: PURCHASE, location_id: LOCATION, reason: "damaged", items_total: 0 }, patch: { reason: "expired" } },
  purchase_return_items: { row: { purchase_return_id: "fx-return", purchase_item_id: "fx-pitem", item_id: ITEM, qty: 1, unit_cost: 1 }, patch: { qty: 2 } },
  expense_categories: { row: { name: "Rent", color: "#22c55e" }, patch: { name: "Shop rent" } },
  expenses: { row: { reason: "Fuel", cost: 100, created_by: OWNER }, patch: { reason: "Diesel" } },
  purchase_wishlist: { row: { title: "Monday list", is_shared: 1, created_by: OWNER }, patch: { title: "Tuesday list" } },
  purchase_wishlist_items: { row: { wishlist_id: "fx-list", item_id: ITEM, quantity: 1 }, patch: { quantity: 2 } },
};

/**
 * The answers worked out by hand from the roles' masks (owner, manager, cashier, clerk; Y accepted, N
 * refused). Manager: everything on sales, orders, purchases, transfers, inventory and customers,
 * expenses without delete, only reads of staff, finances and settings. Cashier: records sales and
 * customers, reads products.
 */
const GRID: Record<string, Record<Op, string>> = {
  shops: { insert: "NNNN", update: "YNNY", delete: "NNNN" },
  shop_settings: { insert: "YNNY", update: "YNNY", delete: "NNNN" },
  shop_locations: { insert: "YNNY", update: "YNNY", delete: "YNNN" },
  staff_access_hours: { insert: "YNNY", update: "YNNY", delete: "YNNY" },
  shop_payment_methods: { insert: "YNNY", update: "YNNN", delete: "YNNN" },
  member_payment_methods: { insert: "YNNY", update: "YNNY", delete: "YNNY" },
  member_locations: { insert: "YNNY", update: "YNNY", delete: "YNNY" },
  user_shop_roles: { insert: "YNNY", update: "YNNY", delete: "YNNN" },
  measurements: { insert: "YYNN", update: "YYNY", delete: "YYNN" },
  item_categories: { insert: "YYNN", update: "YYNY", delete: "YYNN" },
  inventory: { insert: "YYNN", update: "YYNY", delete: "YYNN" },
  item_options: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  item_category_lists: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  item_barcodes: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  product_assets: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  item_pricing: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  stock_ledger: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  stock_batches: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  removed_item_categories: { insert: "YYNN", update: "YYNY", delete: "YYNN" },
  customers: { insert: "YYYY", update: "YYNN", delete: "YYNN" },
  sales: { insert: "YYYN", update: "YYNY", delete: "YYNN" },
  sold_items: { insert: "YYYY", update: "YYNY", delete: "YYNN" },
  transactions: { insert: "YYYY", update: "YYNY", delete: "YYNN" },
  reminders: { insert: "YYYY", update: "YYNY", delete: "YYNY" },
  sales_refunds: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  sales_refund_items: { insert: "YYNY", update: "YYNY", delete: "YYNN" },
  item_brands: { insert: "YYNN", update: "YYNY", delete: "YYNN" },
  suppliers: { insert: "YYNY", update: "YYNN", delete: "YYNN" },
  purchases: { insert: "YYNY", update: "YYNN", delete: "YYNN" },
  purchased_items: { insert: "YYNY", update: "YYNN", delete: "YYNN" },
  purchase_returns: { insert: "YYNY", update: "YYNN", delete: "YYNN" },
  purchase_return_items: { insert: "YYNY", update: "YYNN", delete: "YYNN" },
  expense_categories: { insert: "YYNN", update: "YYNN", delete: "YNNY" },
  expenses: { insert: "YYNN", update: "YYNN", delete: "YNNY" },
  purchase_wishlist: { insert: "YYNN", update: "YYNN", delete: "YYNN" },
  purchase_wishlist_items: { insert: "YYNN", update: "YYNN", delete: "YYNN" },
};

const fx = (table: string, role: Role) => `fx-${table}-${role}`;

/** Back to the seeded shop with the clerk, the parents and, for a change or a delete, each role's own row. */
async function setUp(table: string, op: Op): Promise<void> {
  await control(dev, "POST", "/reset");
  const own = op === "insert" || table === "shops" ? [] : ROLES.map((r) => ch(table, { id: fx(table, r), shop_id: SHOP, ...ROWS[table]!.row }));
  await control(dev, "POST", "/changes", { changes: [...clerkRows(), ...PARENTS, ...own] });
}

/** The mutation `role` pushes for `op` on `table`. */
function mutation(table: string, op: Op, role: Role) {
  if (table === "shops") {
    if (op === "insert") return upsert("shops", { id: fx(table, role), name: "My shop", owner_id: USER[role], public_id: fx(table, role) });
    if (op === "update") return upsert("shops", { id: SHOP, name: `Corner Shop by ${role}` });
    return { table, operation: "delete", id: SHOP };
  }
  const { row, patch } = ROWS[table]!;
  if (op === "insert") return upsert(table, { id: `new-${fx(table, role)}`, shop_id: SHOP, ...row });
  if (op === "update") return upsert(table, { id: fx(table, role), ...patch });
  return { table, operation: "delete", id: fx(table, role) };
}

function verdict(r: { ok: boolean; error?: { code: string } }): string {
  return r.ok ? "Y" : r.error?.code === "forbidden" ? "N" : `(${r.error?.code ?? "no code"})`;
}

// Tables whose rows decide rights: each role's change starts from the seeded shop again.
const RIGHTS_TABLES = new Set(["user_shop_roles"]);

async function pushGrid(table: string, op: Op): Promise<string> {
  let out = "";
  for (const role of ROLES) {
    if (role === "owner" || RIGHTS_TABLES.has(table)) await setUp(table, op);
    const a = await push(dev, token[role], [mutation(table, op, role)]);
    assert.equal(a.status, 200, a.text);
    out += verdict(a.body.results[0]);
  }
  return out;
}

// A product holds one price per unit, so each role prices its own.
const PRICE_UNIT: Record<Role, string> = { owner: "piece", manager: "pack", cashier: "kg", clerk: "kg" };
const shopPath = (p: string) => `/v1/shops/${SHOP}/${p}`;

/** The REST route that makes the same change: method, path and body, for the role's own fixture row. */
const REST: Record<string, (role: Role, id: string) => [string, string, unknown?]> = {
  "shops update": (role) => ["PATCH", `/v1/shops/${SHOP}`, { name: `Corner Shop by ${role}` }],
  "shop_settings update": () => ["PATCH", shopPath("settings/receipt"), { receipt_footer: "Come again" }],
  "shop_locations insert": (role) => ["POST", shopPath("locations"), { name: `Store of ${role}` }],
  "shop_locations update": (_, id) => ["PATCH", shopPath(`locations/${id}`), { name: "Front store" }],
  "staff_access_hours insert": () => ["PATCH", shopPath(`settings/staff-access-hours/${MANAGER}`), { type: "specific", is_24_hours: true }],
  "staff_access_hours update": () => ["PATCH", shopPath(`settings/staff-access-hours/${MANAGER}`), { type: "specific", is_24_hours: true }],
  "shop_payment_methods insert": (role) => ["POST", shopPath("finance/payment-methods"), { typeId: seedId("pmtype:card"), name: `Card of ${role}` }],
  "shop_payment_methods update": (_, id) => ["PATCH", shopPath(`finance/payment-methods/${id}`), { name: "Old card" }],
  "member_payment_methods update": () => ["PATCH", shopPath(`staff/${MANAGER}`), { payment_method_ids: [] }],
  "member_locations update": () => ["PATCH", shopPath(`staff/${MANAGER}`), { location_ids: [] }],
  "user_shop_roles update": () => ["PATCH", shopPath(`staff/${CASHIER}`), { role_id: seedId("role:manager") }],
  "user_shop_roles delete": () => ["DELETE", shopPath(`staff/${CASHIER}`)],
  "item_categories insert": (role) => ["POST", shopPath("inventory/categories"), { name: `Spices of ${role}` }],
  "item_categories update": (role, id) => ["PATCH", shopPath(`inventory/categories/${id}`), { name: `Herbs of ${role}` }],
  "item_categories delete": (_, id) => ["DELETE", shopPath(`inventory/categories/${id}`)],
  "item_brands insert": (role) => ["POST", shopPath("inventory/brands"), { name: `Acme of ${role}` }],
  "item_brands update": (_, id) => ["PATCH", shopPath(`inventory/brands/${id}`), { name: "Acme Foods" }],
  "item_brands delete": (_, id) => ["DELETE", shopPath(`inventory/brands/${id}`)],
  "item_pricing insert": (role) => [
    "POST", shopPath(`inventory/products/${ITEM}/pricing`), { measurement_id: seedId(`measure:${PRICE_UNIT[role]}`), multiplier: 12 + ROLES.indexOf(role), selling_price: 1, cost_price: 1 },
  ],
  "item_pricing update": (_, id) => ["PATCH", shopPath(`inventory/products/${ITEM}/pricing/${id}`), { selling_price: 1 }],
  "removed_item_categories insert": (role) => ["POST", shopPath("inventory/removed-item-categories"), { name: `Broken by ${role}`, color: "#ef4444", affectsPnl: true }],
  "removed_item_categories update": (_, id) => ["PATCH", shopPath(`inventory/removed-item-categories/${id}`), { name: "Cracked", color: "#ef4444", affectsPnl: true }],
  "customers insert": (role) => ["POST", shopPath("customers"), { name: `Customer of ${role}` }],
  "customers update": (_, id) => ["PATCH", shopPath(`customers/${id}`), { name: "Ada Okafor" }],
  "reminders update": (_, id) => ["PATCH", shopPath(`reminders/${id}`), { due_on: "2030-02-02" }],
  "reminders delete": (_, id) => ["DELETE", shopPath(`reminders/${id}`)],
  "suppliers insert": (role) => ["POST", shopPath("suppliers"), { name: `Supplier of ${role}` }],
  "suppliers update": (_, id) => ["PATCH", shopPath(`suppliers/${id}`), { name: "Mama Supplies" }],
  "expense_categories insert": (role) => ["POST", shopPath("expenses/categories"), { name: `Rent of ${role}`, color: "#22c55e" }],
  "expense_categories update": (role, id) => ["PATCH", shopPath(`expenses/categories/${id}`), { name: `Shop rent of ${role}`, color: "#22c55e" }],
  "expense_categories delete": (_, id) => ["DELETE", shopPath(`expenses/categories/${id}`)],
  "expenses update": (_, id) => ["PATCH", shopPath(`expenses/${id}`), { reason: "Diesel" }],
  "expenses delete": (_, id) => ["DELETE", shopPath(`expenses/${id}`)],
  "purchase_wishlist insert": (role) => ["POST", shopPath("purchases/wishlists"), { title: `List of ${role}`, items: [] }],
  "purchase_wishlist delete": (_, id) => ["DELETE", shopPath(`purchases/wishlists/${id}`)],
};

async function restGrid(table: string, op: Op): Promise<string> {
  let out = "";
  for (const role of ROLES) {
    if (role === "owner" || RIGHTS_TABLES.has(table)) await setUp(table, op);
    const [method, path, json] = REST[`${table} ${op}`]!(role, fx(table, role));
    const a = await call(dev, path, { method, token: token[role], json });
    out += a.status >= 200 && a.status < 300 ? "Y" : a.status === 403 ? "N" : `(${a.status} ${a.body?.error?.message ?? a.text})`;
  }
  return out;
}

before(async () => {
  dev = await start();
  await setUp("shops", "update");
  for (const role of ROLES) token[role] = await signIn(dev, { user_id: USER[role] });
});

after(() => dev.close());

// Thirty-odd tables, each pushed and sent through its REST route by four roles: about 18 s on a quiet
// machine, so the whole table gets more than the run's 30 s a test.
describe("each table a till may push, by role, as its REST route answers", { timeout: 180_000 }, () => {
  test("the table names every table the server takes pushes for", () => {
    const writable = BUILTIN_TABLES.filter((t) => t.writable).map((t) => t.name).sort();
    assert.deepEqual(Object.keys(GRID).sort(), writable);
  });

  for (const table of Object.keys(GRID)) {
    test(table, async () => {
      const pushed: Record<string, string> = {};
      const rest: Record<string, string> = {};
      const restPushed: Record<string, string> = {};
      for (const op of OPS) {
        pushed[op] = await pushGrid(table, op);
        if (REST[`${table} ${op}`]) {
          rest[op] = await restGrid(table, op);
          restPushed[op] = pushed[op];
        }
      }
      assert.deepEqual(pushed, GRID[table], "push answers (owner, manager, cashier, clerk)");
      assert.deepEqual(rest, restPushed, "REST answers for the same changes");
    });
  }
});

const row = async (table: string, id: string): Promise<Row> => (await control(dev, "GET", `/rows?table=${table}&id=${id}`)).row;
const result = (a: Answer) => a.body.results.map((r: { ok: boolean; error?: { code: string; message?: string } }) => (r.ok ? "ok" : `${r.error?.code}: ${r.error?.message}`));
const NO_RIGHT = "forbidden: Your role may not do this";
const PRICE = seedId("price:1");

describe("the ways round the rights a cashier's till once found", () => {
  beforeEach(() => setUp("shops", "update"));

  test("a cashier's push can't set the shop's tax to 50 % exclusive", async () => {
    const settings = seedId("settings:main");
    const a = await push(dev, token.cashier, [upsert("shop_settings", { id: settings, tax_mode: "exclusive", default_tax_rate: 50 })]);
    assert.deepEqual(result(a), [NO_RIGHT]);
    assert.deepEqual(await row("shop_settings", settings).then((r) => [r.tax_mode, r.default_tax_rate]), ["inclusive", 0]);
  });

  test("nobody gives themselves or a colleague the owner's role through a push, and the tax route still refuses the cashier", async () => {
    const link = (user: string) => seedId(`usr:${user === CLERK ? "clerk" : user === MANAGER ? "manager" : "cashier"}`);
    const cases: Array<[Role, string, string, string]> = [
      // actor, whose link, to which role, answer
      ["cashier", CASHIER, "role:owner", NO_RIGHT],
      ["manager", MANAGER, "role:owner", NO_RIGHT],
      ["clerk", CLERK, "role:manager", "forbidden: Only the shop's owner may give this role"],
      ["clerk", CASHIER, "role:owner", "forbidden: Only the shop's owner may give this role"],
      ["clerk", CASHIER, "role:manager", "ok"],
    ];
    for (const [actor, user, role, want] of cases) {
      await setUp("shops", "update");
      const a = await push(dev, token[actor], [upsert("user_shop_roles", { id: link(user), user_id: user, shop_id: SHOP, role_id: seedId(role) })]);
      assert.deepEqual(result(a), [want], `${actor} moving ${user} to ${role}`);
    }
    await setUp("shops", "update");
    await push(dev, token.cashier, [upsert("user_shop_roles", { id: link(CASHIER), role_id: seedId("role:owner") })]);
    assert.equal((await row("user_shop_roles", link(CASHIER))).role_id, seedId("role:cashier"));
    const tax = await call(dev, shopPath("settings/tax"), { method: "PATCH", token: token.cashier, json: { tax_mode: "exclusive", default_tax_rate: 50 } });
    assert.equal(tax.status, 403, tax.text);
  });

  test("nobody makes anyone the shop's owner through a push, the owner included", async () => {
    for (const role of ROLES) {
      const a = await push(dev, token[role], [upsert("shops", { id: SHOP, owner_id: USER[role === "owner" ? "manager" : role] })]);
      assert.deepEqual(result(a), ["forbidden: owner_id is not changed this way"], role);
    }
    assert.equal((await row("shops", SHOP)).owner_id, OWNER);
  });

  test("listing a product on the storefront needs the settings right through a push, as through the product's switch", async () => {
    const item = seedId("item:1");
    const listed = Number((await row("inventory", item)).is_public ?? 0);
    const cases: Array<[Role, number, string]> = [
      // actor, is_public sent, answer
      ["manager", 1 - listed, NO_RIGHT],
      ["clerk", 1 - listed, "ok"],
      ["owner", listed, "ok"],
    ];
    for (const [actor, isPublic, want] of cases) {
      assert.deepEqual(result(await push(dev, token[actor], [upsert("inventory", { id: item, is_public: isPublic })])), [want], `${actor} sending ${isPublic}`);
    }
    // The manager still changes the product itself, and may send its listing unchanged with it.
    assert.deepEqual(result(await push(dev, token.manager, [upsert("inventory", { id: item, is_active: 0, is_public: listed })])), ["ok"]);
    const route = await call(dev, shopPath(`inventory/products/${item}/action`), { method: "POST", token: token.manager, json: { action: listed ? "set_private" : "set_public" } });
    assert.equal(route.status, 403, route.text);
    assert.equal((await row("inventory", item)).is_public, listed);
  });

  test("rights come from the server's roles, never from role rows the same push sent first", async () => {
    const a = await push(dev, token.cashier, [
      upsert("role_permissions", { id: seedId("perm:cashier:inventory"), role_id: seedId("role:cashier"), resource: "inventory", actions_mask: 15 }),
      upsert("user_shop_roles", { id: seedId("usr:cashier"), role_id: seedId("role:manager") }),
      upsert("item_pricing", { id: PRICE, selling_price: 1 }),
    ]);
    assert.deepEqual(result(a), ["table_not_writable: Table role_permissions does not take changes", NO_RIGHT, NO_RIGHT]);
    assert.notEqual((await row("item_pricing", PRICE)).selling_price, 1);
    // The same price from someone whose server role allows it goes through.
    assert.deepEqual(result(await push(dev, token.manager, [upsert("item_pricing", { id: PRICE, selling_price: 1 })])), ["ok"]);
  });
});

describe("withdrawing, restoring, and a member's own rows", () => {
  const gone = "2026-01-01T00:00:00.000Z";
  const priceRow = { id: "fx-tier", shop_id: SHOP, ...ROWS.item_pricing!.row };
  const ownMethod = (user: string) => ({ id: `fx-mpm-${user}`, shop_id: SHOP, user_id: user, method_id: seedId("pm:bank"), is_default: 0, is_active: 1 });
  // role, the row the server holds, the change pushed, the answer, and the REST call making the same change
  const cases: Array<[Role, string, Row, Row, string, [string, string, unknown?]?]> = [
    ["manager", "expenses", { id: "fx-exp", shop_id: SHOP, ...ROWS.expenses!.row }, { deleted_at: gone }, NO_RIGHT, ["DELETE", shopPath("expenses/fx-exp")]],
    ["clerk", "expenses", { id: "fx-exp", shop_id: SHOP, ...ROWS.expenses!.row }, { deleted_at: gone }, "ok", ["DELETE", shopPath("expenses/fx-exp")]],
    ["manager", "expenses", { id: "fx-exp", shop_id: SHOP, ...ROWS.expenses!.row, deleted_at: gone }, { deleted_at: null }, "ok"],
    ["clerk", "item_pricing", priceRow, { deleted_at: gone }, "ok", ["DELETE", shopPath(`inventory/products/${ITEM}/pricing/fx-tier`)]],
    ["cashier", "item_pricing", priceRow, { deleted_at: gone }, NO_RIGHT, ["DELETE", shopPath(`inventory/products/${ITEM}/pricing/fx-tier`)]],
    ["cashier", "sold_items", { id: "fx-line", shop_id: SHOP, ...ROWS.sold_items!.row }, { deleted_at: gone }, NO_RIGHT],
    ["cashier", "member_payment_methods", ownMethod(CASHIER), { is_default: 1 }, "ok",
      ["PATCH", shopPath(`finance/member-payment-methods/${seedId("pm:bank")}`), { isDefault: true }]],
    ["cashier", "member_payment_methods", ownMethod(CASHIER), { is_active: 0 }, NO_RIGHT],
    ["cashier", "member_payment_methods", ownMethod(MANAGER), { is_default: 1 }, NO_RIGHT],
  ];

  test("a stamped deleted_at needs what a delete needs, lines and money rows as their REST routes ask; a member sets only their own default", async () => {
    for (const [role, table, held, patch, want, rest] of cases) {
      const what = `${role} ${table} ${JSON.stringify(patch)}`;
      await setUp("shops", "update");
      await control(dev, "POST", "/changes", { changes: [ch(table, held)] });
      assert.deepEqual(result(await push(dev, token[role], [upsert(table, { id: held.id, ...patch })])), [want], what);
      if (!rest) continue;
      await setUp("shops", "update");
      await control(dev, "POST", "/changes", { changes: [ch(table, held)] });
      const [method, path, json] = rest;
      const a = await call(dev, path, { method, token: token[role], json });
      assert.equal(a.status === 403 ? NO_RIGHT : a.status < 300 ? "ok" : `${a.status} ${a.text}`, want, `REST: ${what}`);
    }
  });
});

describe("a paired till pushes as the seller of each selling turn", () => {
  let till: string;
  let tillId: string;
  const PIN = "2580";

  beforeEach(async () => {
    await setUp("shops", "update");
    tillsOf(dev).clear();
    const { publicKey } = generateKeyPairSync("ec", { namedCurve: "prime256v1" });
    const device = tillsOf(dev).addDevice(tillsOf(dev).startPairing(publicKey, "desktop"), SHOP, LOCATION, "Front till", OWNER);
    tillId = device.id;
    till = dev.tokens.issue(principalOf(device.id), 3600).token;
    // The cashier and the manager have PINs and have added this till; the owner has not added it.
    for (const role of ["cashier", "manager"] as const) {
      assert.equal((await call(dev, shopPath("pins/me"), { method: "PUT", token: token[role], json: { pin: PIN } })).status, 200);
      assert.equal((await call(dev, shopPath(`pins/tills/${tillId}`), { method: "PUT", token: token[role], json: { hours: 0 } })).status, 200);
    }
  });

  /** A selling turn opened with the person's PIN, on this till or (with a person's token) elsewhere. */
  async function turnOf(role: Role, on = till): Promise<string> {
    const a = await call(dev, shopPath("pins/selling"), { method: "POST", token: on, json: { userId: USER[role], pin: PIN } });
    assert.equal(a.status, 200, a.text);
    return a.body.turnId;
  }

  const priceChange = (turnId: string | undefined, selling: number) =>
    upsert("item_pricing", { id: PRICE, selling_price: selling }, turnId === undefined ? {} : { turn_id: turnId, made_at: new Date().toISOString() });
  const turn = (id: string, seller: string) => ({ id, seller_id: seller, started_at: new Date().toISOString() });

  test("each change is judged by its turn's seller; a change in nobody's turn is refused", async () => {
    const cashierTurn = await turnOf("cashier");
    const managerTurn = await turnOf("manager");
    const elsewhere = await turnOf("manager", token.manager);
    const cases: Array<[string, unknown, string]> = [
      ["the cashier's turn", priceChange(cashierTurn, 1), NO_RIGHT],
      ["the manager's turn", priceChange(managerTurn, 2), "ok"],
      ["no turn", priceChange(undefined, 3), "forbidden: Sign in with your PIN first."],
      ["a turn opened away from this till", priceChange(elsewhere, 4), "forbidden: Sign in with your PIN first."],
      ["a sale in the cashier's turn", upsert("sales", { id: "till-sale", shop_id: SHOP, total_price: 10, sold_by: CASHIER }, { turn_id: cashierTurn }), "ok"],
    ];
    const a = await push(dev, till, cases.map((c) => c[1]), [turn(cashierTurn, CASHIER), turn(managerTurn, MANAGER)]);
    assert.deepEqual(result(a), cases.map((c) => c[2]), cases.map((c) => c[0]).join(" / "));
    assert.equal((await row("item_pricing", PRICE)).selling_price, 2);
  });

  test("a turn begun offline counts as its named seller only when that person is on this till, and a pushed turn renames nobody", async () => {
    const cashierTurn = await turnOf("cashier");
    const a = await push(dev, till, [priceChange("offline-1", 5), priceChange("offline-2", 6), priceChange(cashierTurn, 7)], [
      turn("offline-1", MANAGER), turn("offline-2", OWNER), turn(cashierTurn, OWNER),
    ]);
    assert.deepEqual(result(a), ["ok", "forbidden: Sign in with your PIN first.", NO_RIGHT]);
    assert.equal((await row("item_pricing", PRICE)).selling_price, 5);
    const kept = (await control(dev, "GET", "/turns")).turns.find((t: { id: string }) => t.id === cashierTurn);
    assert.equal(kept.seller_id, CASHIER);
    // Nor does a push rename a turn another shop holds.
    dev.store.saveTurn("shop-elsewhere", { id: "their-turn", seller_id: "their-seller", started_at: "2026-12-01T09:00:00.000Z" });
    await push(dev, till, [priceChange("their-turn", 8)], [turn("their-turn", OWNER)]);
    assert.deepEqual(dev.store.turns("shop-elsewhere"), [{ id: "their-turn", seller_id: "their-seller", started_at: "2026-12-01T09:00:00.000Z" }]);
  });

  test("a turn of a till the shop removed still counts on a till of that shop; another live till's never does", async () => {
    const OTHER_SHOP = seedId("shop:other");
    const ROAMER = seedId("user:fx-roamer");
    await control(dev, "POST", "/changes", {
      changes: [
        ch("shops", { id: OTHER_SHOP, name: "Second shop", owner_id: OWNER, public_id: "fx-other" }),
        ch("users", { id: ROAMER, full_name: "Ngozi Roamer", email: "roamer@shop.test" }),
        ch("shop_members", { id: "fx-member-roamer", user_id: ROAMER, shop_id: SHOP, is_active: 1 }),
        ch("user_shop_roles", { id: "fx-usr-roamer", user_id: ROAMER, shop_id: SHOP, role_id: seedId("role:cashier") }),
      ],
    });
    const roamer = await signIn(dev, { user_id: ROAMER });
    const pair = (shop: string, name: string) => {
      const { publicKey } = generateKeyPairSync("ec", { namedCurve: "prime256v1" });
      const d = tillsOf(dev).addDevice(tillsOf(dev).startPairing(publicKey, "desktop"), shop, LOCATION, name, OWNER);
      return { id: d.id, token: dev.tokens.issue(principalOf(d.id), 3600).token };
    };
    const liveOther = pair(SHOP, "Back till");
    const removed = pair(SHOP, "Old till");
    const removedElsewhere = pair(OTHER_SHOP, "Their till");
    /** The person sets a PIN in the shop, adds the till and opens a turn on it; the turn's id. */
    const openedOn = async (person: string, shop: string, t: { id: string; token: string }, user: string) => {
      const path = (p: string) => `/v1/shops/${shop}/${p}`;
      assert.equal((await call(dev, path("pins/me"), { method: "PUT", token: person, json: { pin: PIN } })).status, 200);
      assert.equal((await call(dev, path(`pins/tills/${t.id}`), { method: "PUT", token: person, json: { hours: 0 } })).status, 200);
      const a = await call(dev, path("pins/selling"), { method: "POST", token: t.token, json: { userId: user, pin: PIN } });
      assert.equal(a.status, 200, a.text);
      return a.body.turnId as string;
    };
    const onThis = await turnOf("cashier");
    const onLiveOther = await openedOn(roamer, SHOP, liveOther, ROAMER);
    const onRemoved = await openedOn(token.clerk, SHOP, removed, CLERK);
    const onRemovedElsewhere = await openedOn(token.owner, OTHER_SHOP, removedElsewhere, OWNER);
    assert.ok(tillsOf(dev).removeDevice(removed.id) && tillsOf(dev).removeDevice(removedElsewhere.id));

    // Who added which till: the cashier this one, the roamer only the live other one, the clerk only the
    // removed one of this shop, the owner only the removed one of the other shop.
    const REFUSED = "forbidden: Sign in with your PIN first.";
    const cases: Array<[string, string, string | null, string]> = [
      ["opened on this till", onThis, null, "ok"],
      ["opened on another live till", onLiveOther, null, REFUSED],
      ["opened on a removed till of this shop", onRemoved, null, "ok"],
      ["opened on a removed till of another shop", onRemovedElsewhere, null, REFUSED],
      ["offline, its seller added this till", "off-this", CASHIER, "ok"],
      ["offline, its seller added only a live other till", "off-live-other", ROAMER, REFUSED],
      ["offline, its seller added a removed till of this shop", "off-removed", CLERK, "ok"],
      ["offline, its seller added only a removed till of another shop", "off-removed-elsewhere", OWNER, REFUSED],
      ["offline, a turn the push names nobody for", "off-nobody", null, REFUSED],
    ];
    const a = await push(
      dev, till,
      cases.map(([what, turnId], i) => upsert("customers", { id: `fx-cust-${i}`, shop_id: SHOP, name: what, is_active: 1, is_default: 0 }, { turn_id: turnId })),
      cases.filter(([, , seller]) => seller !== null).map(([, id, seller]) => turn(id, seller!)),
    );
    assert.equal(a.status, 200, a.text);
    assert.deepEqual(
      Object.fromEntries(cases.map(([what], i) => [what, result(a)[i]])),
      Object.fromEntries(cases.map(([what, , , want]) => [what, want])),
    );
    // The removed till stays off everyone's list of tills.
    const listed = (await call(dev, shopPath("pins/tills"), { token: token.clerk })).body.tills.map((t: { id: string }) => t.id);
    assert.ok(!listed.includes(removed.id) && listed.includes(liveOther.id), JSON.stringify(listed));
  });
});
