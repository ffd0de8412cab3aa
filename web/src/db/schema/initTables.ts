import type { HostDb } from "../host";
import { SQLite } from "../registry";
import { Storage } from "../storage";
import { log } from "../../log";
import { BARCODE_FORM_INDEX, TABLES, type TableName } from "./tables";
import {
  CATALOG_ASSETS_PRODUCTS_FTS,
  CUSTOMER_FTS,
  INVENTORY_FTS,
  OPTION_FTS,
  SUPPLIER_FTS,
  USERS_FTS,
  type FtsGroup,
} from "./fts";
import {
  EFFECTIVE_ROLE_PERMISSIONS_VIEW,
  PURCHASES_AMOUNT_DUE_TRIGGERS,
  SALES_AMOUNT_DUE_TRIGGERS,
  STORED_MONEY_MENDS,
  type NamedTrigger,
} from "./objects";
import {
  PAYMENT_BALANCE_REPAIR,
  PAYMENT_BALANCE_TRIGGERS,
  STOCK_BALANCE_REPAIR,
  STOCK_BALANCE_TRIGGERS,
  STOCK_BATCHES_EFFECTIVE_VIEW,
  TRANSACTION_BALANCE_VIEW,
} from "./balances";
import { addColumnIfMissing, dropColumnIfExists, dropIndexIfChanged, ensureTrigger, execOne, normaliseDefinition, resyncTable, triggerDiffers } from "./steps";

export const INVENTORY_FTS_FLAG = "prefill_new_inventory_fts_table_4";

interface TableStep {
  table: TableName;
  /** Words naming the table in a failure message; null passes the cause on unwrapped. */
  words?: string | null;
  /** Runs after CREATE TABLE, before the indexes. */
  extra?: (tx: HostDb) => Promise<void>;
  indexesLater?: boolean;
  /** Full-text table and triggers; they come after the indexes unless ftsFirst. */
  fts?: FtsGroup;
  ftsFirst?: boolean;
  after?: (tx: HostDb) => Promise<void>;
}

async function queueAll(tx: HostDb, statements: string[]): Promise<void> {
  for (const s of statements) await tx.execute(s);
}

// Triggers of an older definition are replaced, and their full-text table is refilled from its base
// table: rows the older triggers wrote are keyed differently and would be found twice or left behind.
// A full-text table stored with other options (its prefix indexes) is made anew and refilled the same
// way, since FTS5 cannot change the options of a table it holds.
async function installFts(tx: HostDb, group: FtsGroup): Promise<void> {
  const stored = (await tx.query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?;", [group.table]))[0]?.sql;
  const remade = typeof stored === "string" && normaliseDefinition(stored) !== normaliseDefinition(group.create);
  if (remade) await tx.execute(`DROP TABLE ${group.table};`);
  await tx.execute(group.create);
  let replaced = remade;
  for (const t of group.triggers) {
    if (await ensureTrigger(tx, t.name, t.sql)) replaced = true;
  }
  if (replaced) await queueAll(tx, group.rebuild);
}

async function ensureEffectiveRolePermissions(tx: HostDb): Promise<void> {
  const rows = await tx.query("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = 'effective_role_permissions';");
  const stored = rows[0]?.sql;
  if (typeof stored === "string" && normaliseDefinition(stored) === normaliseDefinition(EFFECTIVE_ROLE_PERMISSIONS_VIEW)) return;
  // Older databases hold a view that summed the masks and counted withdrawn roles; it is replaced.
  if (rows.length > 0) await tx.execute("DROP VIEW IF EXISTS effective_role_permissions;");
  await tx.execute(EFFECTIVE_ROLE_PERMISSIONS_VIEW);
}

async function prefillInventoryFts(tx: HostDb): Promise<boolean> {
  try {
    if ((await Storage.getItem(INVENTORY_FTS_FLAG)) !== null) return false;
    await tx.execute("DELETE FROM inventory_fts");
    await tx.execute(`INSERT INTO inventory_fts (rowid, inventory_id, name, barcodes)
      SELECT i.rowid, i.id, i.name, COALESCE((SELECT group_concat(b.barcode, ' ') FROM item_barcodes b
        WHERE b.item_id = i.id AND b.deleted_at IS NULL), '')
      FROM inventory i WHERE i.deleted_at IS NULL`);
    return true;
  } catch (e) {
    throw new Error(`Error prefilling new inventory fts table: ${message(e)} ${INVENTORY_FTS_FLAG}`);
  }
}

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function plan(state: { prefilled: boolean }): TableStep[] {
  const t = (table: TableName, rest: Omit<TableStep, "table"> = {}): TableStep => ({ table, ...rest });
  return [
    t("count_table"),
    t("pending_changes"),
    t("users", { extra: (tx) => addColumnIfMissing(tx, "users", "linked_providers TEXT NOT NULL DEFAULT '[]'").then(() => {}), fts: USERS_FTS }),
    t("announcements"),
    t("alert_settings", { words: "alert settings" }),
    t("expense_categories"),
    t("expenses"),
    t("customers", { extra: (tx) => addColumnIfMissing(tx, "customers", "created_by TEXT").then(() => {}), fts: CUSTOMER_FTS }),
    t("item_categories", { words: "item categories" }),
    t("item_category_lists", { words: "item category lists" }),
    t("item_barcodes", { words: "item barcodes", extra: (tx) => dropIndexIfChanged(tx, BARCODE_FORM_INDEX).then(() => {}) }),
    t("item_options", { words: "item options", fts: OPTION_FTS }),
    t("inventory", {
      fts: INVENTORY_FTS,
      after: async (tx) => {
        state.prefilled = await prefillInventoryFts(tx);
      },
    }),
    t("invites"),
    t("item_brands", { words: "item brands" }),
    t("item_daily_summary", { words: "item daily summary" }),
    t("item_pricing", { words: "item pricing" }),
    t("item_pricing_history", { words: "item pricing history" }),
    t("items_summary", { words: "items summary" }),
    t("measurements"),
    t("member_locations", { words: "member locations", indexesLater: true }),
    t("member_payment_methods", { words: "member payment methods", indexesLater: true }),
    t("payment_method_types", { words: "payment method types" }),
    t("purchases", { indexesLater: true }),
    t("purchased_items", { words: "purchased items", extra: (tx) => addColumnIfMissing(tx, "purchased_items", "created_by TEXT").then(() => {}) }),
    t("purchase_returns", { words: "purchase returns" }),
    t("purchase_return_items", { words: "purchase return items" }),
    t("removed_items", { words: "removed items", indexesLater: true }),
    t("roles"),
    t("role_permissions", { words: "role permissions", after: ensureEffectiveRolePermissions }),
    t("sales", { indexesLater: true }),
    t("sales_daily_summary", { words: "sales daily summary" }),
    t("sales_refunds", { words: null }),
    t("sales_refund_items", { words: "sales refund items" }),
    t("shop_inventory_stats", { words: "shop inventory stats" }),
    t("sold_items", {
      words: "sold items",
      extra: async (tx) => {
        await addColumnIfMissing(tx, "sold_items", "created_by TEXT");
        await addColumnIfMissing(tx, "sold_items", "line_note TEXT");
        await dropColumnIfExists(tx, "sold_items", "receipt_unit_price");
      },
    }),
    t("shop_quota", { words: null }),
    t("shop_locations", {
      words: "shop locations",
      extra: async (tx) => {
        if (await addColumnIfMissing(tx, "shop_locations", "is_public INTEGER NOT NULL DEFAULT 0")) {
          await resyncTable(tx, "shop_locations");
        }
      },
    }),
    t("shop_members", { words: "shop members" }),
    t("shop_payment_methods", { words: "shop payment methods" }),
    t("shop_settings", { words: "shop settings" }),
    t("stock_batches", { words: "stock batches" }),
    t("stock_snapshots", { words: "stock snapshots" }),
    t("stock_ledger", {
      words: "stock ledger",
      extra: async (tx) => {
        for (const def of ["balance_after REAL", "entry_no INTEGER", "made_at TEXT", "sold_item_id TEXT"]) {
          await addColumnIfMissing(tx, "stock_ledger", def);
        }
      },
    }),
    t("stock_balance_lc"),
    t("shops"),
    t("suppliers", { fts: SUPPLIER_FTS, ftsFirst: true }),
    t("transaction_snapshots", { words: "transaction snapshots" }),
    t("transactions", {
      after: async (tx) => {
        await tx.execute("DROP VIEW IF EXISTS transaction_balance_view;");
        await tx.execute(TRANSACTION_BALANCE_VIEW);
      },
    }),
    t("transaction_balance_lc"),
    t("transfer_items", { words: "transfer items" }),
    t("user_shop_roles", { words: "user shop roles" }),
    t("inventory_transfers", { words: "inventory transfers" }),
    t("user_legal_consents", { words: "user legal consents" }),
    t("purchase_wishlist"),
    t("purchase_wishlist_items"),
    t("daily_customer_sales"),
    t("daily_staff_sales"),
    t("shop_operating_hours", { words: "shop operating hours" }),
    t("shop_operating_exceptions", { words: "shop operating exceptions" }),
    t("staff_access_hours", { words: "staff access hours" }),
    t("shop_devices", { words: "shop devices" }),
    t("product_assets", { words: "product assets" }),
    t("catalog_assets_products", { words: "catalog assets products", fts: CATALOG_ASSETS_PRODUCTS_FTS }),
    t("catalog_assets", { words: "catalog assets" }),
    t("shop_applications"),
    t("reminders"),
    t("removed_item_categories"),
    t("shop_campaigns", {
      extra: async (tx) => {
        await addColumnIfMissing(tx, "shop_campaigns", "buy_qty INTEGER");
        await addColumnIfMissing(tx, "shop_campaigns", "free_qty INTEGER");
      },
    }),
    t("shop_campaign_items"),
    t("held_stock", { words: "held stock" }),
  ];
}

// The asset tables name "tables" in the plural in their messages.
const PLURAL_WORDS = new Set(["catalog assets", "catalog assets products", "product assets"]);

function failureText(step: TableStep, cause: unknown): Error {
  if (step.words === null) return cause instanceof Error ? cause : new Error(String(cause));
  if (cause instanceof Error && cause.message.startsWith("Error prefilling")) return cause;
  const words = step.words ?? step.table;
  const noun = PLURAL_WORDS.has(words) ? "tables" : "table";
  return new Error(`Error creating ${words} ${noun}: ${message(cause)}`);
}

/** Tables created without sync_seq; on a new database it ends up as their last column. */
const SYNC_SEQ_APPENDED: TableName[] = [
  "user_legal_consents",
  "items_summary",
  "item_daily_summary",
  "daily_customer_sales",
  "daily_staff_sales",
  "sales_daily_summary",
  "shop_applications",
];

// Serves the FEFO view; created with it after the transaction.
const LATE_INDEX = "idx_stock_ledger_unsynced_out";

const OBSOLETE_TABLES = ["product_list_lc", "product_list_dirty", "product_list_meta"];

/** Installs or upgrades the whole shop schema. Everything here is safe to run at every start. */
export async function initTables(): Promise<void> {
  try {
    log.info("Creating tables...");
    const db = await SQLite.getDb();
    const state = { prefilled: false };

    // One transaction: a database never holds half a schema. Probes run while queuing and see
    // the database as it was before it.
    await db.withTransaction(async (tx) => {
      for (const step of plan(state)) {
        try {
          const ddl = TABLES[step.table];
          await tx.execute(ddl.create);
          if (step.extra) await step.extra(tx);
          if (step.fts && step.ftsFirst) await installFts(tx, step.fts);
          if (!step.indexesLater) await queueAll(tx, ddl.indexes.filter((sql) => !sql.includes(LATE_INDEX)));
          if (step.fts && !step.ftsFirst) await installFts(tx, step.fts);
          if (step.after) await step.after(tx);
        } catch (e) {
          throw failureText(step, e);
        }
      }
    });
    // Stored only once the rebuild has committed, so a failed start rebuilds again.
    if (state.prefilled) await Storage.setItem(INVENTORY_FTS_FLAG, "true");

    await runRepairs(db);
    log.info("Tables created successfully");
  } catch (e) {
    log.error("Error initializing tables:", e);
    throw e;
  }
}

// The amount-due triggers of an older version stored sums unrounded. While they are still in place, every
// row they wrote is mended first and only then are they replaced, so a start that fails in between
// mends again next time; a database that already has the rounding triggers is not read in full again.
async function installMoneyTriggers(db: HostDb, triggers: NamedTrigger[], mendAll: string, table: string): Promise<void> {
  let older = false;
  for (const t of triggers) if (await triggerDiffers(db, t.name, t.sql)) older = true;
  if (older) await execOne(db, mendAll, `${table} stored money mend`);
  for (const t of triggers) await ensureTrigger(db, t.name, t.sql);
}

async function runRepairs(db: HostDb): Promise<void> {
  for (const table of SYNC_SEQ_APPENDED) {
    await addColumnIfMissing(db, table, "sync_seq INTEGER NOT NULL DEFAULT 0");
  }

  await installMoneyTriggers(db, SALES_AMOUNT_DUE_TRIGGERS, STORED_MONEY_MENDS.sales, "sales");
  for (const sql of TABLES.sales.indexes) await execOne(db, sql, "sales indexes");
  await execOne(db, STORED_MONEY_MENDS.owingSales, "sales.amount_due mend");
  await installMoneyTriggers(db, PURCHASES_AMOUNT_DUE_TRIGGERS, STORED_MONEY_MENDS.purchases, "purchases");
  for (const sql of TABLES.purchases.indexes) await execOne(db, sql, "purchases indexes");
  await execOne(db, STORED_MONEY_MENDS.owingPurchases, "purchases.amount_due mend");

  for (const t of STOCK_BALANCE_TRIGGERS) await ensureTrigger(db, t.name, t.sql);
  try {
    await execOne(db, STOCK_BALANCE_REPAIR, "stock_balance_lc.repair");
  } catch {
    // Logged by execOne; the cache is recomputed by its triggers and by the next start.
  }

  await execOne(db, "DROP TRIGGER IF EXISTS trg_stock_ledger_batch_fefo;", "drop trg_stock_ledger_batch_fefo");
  const unsyncedOut = TABLES.stock_ledger.indexes.find((s) => s.includes(LATE_INDEX));
  if (unsyncedOut) await execOne(db, unsyncedOut, "idx_stock_ledger_unsynced_out");
  await execOne(db, "DROP VIEW IF EXISTS stock_batches_effective;", "drop stock_batches_effective");
  await execOne(db, STOCK_BATCHES_EFFECTIVE_VIEW, "create stock_batches_effective");

  for (const t of PAYMENT_BALANCE_TRIGGERS) await ensureTrigger(db, t.name, t.sql);
  try {
    await execOne(db, PAYMENT_BALANCE_REPAIR, "transaction_balance_lc.repair");
  } catch {
    // As above.
  }

  for (const table of ["expenses", "member_locations", "member_payment_methods", "removed_items"] as const) {
    for (const sql of TABLES[table].indexes) await execOne(db, sql, `${table} indexes`);
  }

  const plc = await db.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'trg_plc_%';");
  for (const row of plc) {
    const name = String(row.name);
    // Names read back from the database are spliced into SQL only when they are plain identifiers.
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name)) continue;
    await execOne(db, `DROP TRIGGER IF EXISTS ${name};`, `drop ${name}`);
  }
  for (const table of OBSOLETE_TABLES) await execOne(db, `DROP TABLE IF EXISTS ${table};`, `drop ${table}`);
  await execOne(db, "DROP TABLE IF EXISTS legal_documents;", "drop legal_documents");
}
