import { afterEach, describe, expect, it } from "vitest";
import expected from "./schema.expected.json";
import { bootedDouble, freshPage } from "./support/boot";
import type { NativeDouble } from "./support/nativeDouble";
import { LocalDbBoot } from "../src/db/boot";
import { useAuthStore } from "../src/state/auth";
import { TABLES } from "../src/db/schema/tables";

const NOW = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";
// Objects the native core owns in the same database.
const NATIVE = /^(sync_|catalog_products|catalog_subcategories|catalog_parent_categories|catalog_brands|_catalog_seed_lock|sqlite_)/;
const FTS_SHADOW = /_(data|idx|content|docsize|config)$/;

type Snapshot = typeof expected;
const exp = expected as Snapshot & {
  tables: Record<string, [string, string, number, string | null, number][]>;
  indexes: Record<string, { table: string; unique: boolean; columns: string; where: string | null }>;
};

function norm(s: string | null | undefined): string | null {
  return s == null ? null : s.replace(/\s+/g, " ").replace(/\s*,\s*/g, ", ").trim().toLowerCase();
}

function objects(d: NativeDouble, type: string): { name: string; tbl_name: string; sql: string | null }[] {
  return d.db.prepare("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = ? ORDER BY name").all(type) as never;
}

function actualSchema(d: NativeDouble) {
  const ftsNames = new Set(Object.keys(exp.fts));
  const tables: Record<string, unknown[]> = {};
  for (const t of objects(d, "table")) {
    if (NATIVE.test(t.name) || ftsNames.has(t.name)) continue;
    if (FTS_SHADOW.test(t.name) && ftsNames.has(t.name.replace(FTS_SHADOW, ""))) continue;
    const cols = d.db.prepare(`PRAGMA table_info("${t.name}")`).all() as {
      name: string; type: string; notnull: number; dflt_value: string | null; pk: number;
    }[];
    tables[t.name] = cols.map((c) => [c.name, c.type, c.notnull, c.dflt_value, c.pk]);
  }
  const indexes: Record<string, unknown> = {};
  for (const i of objects(d, "index")) {
    if (!i.sql || NATIVE.test(i.tbl_name)) continue;
    const m = /^CREATE (UNIQUE )?INDEX (\w+) ON (\w+) \((.*?)\)(?: WHERE (.*))?$/s.exec(i.sql);
    expect(m, i.sql).not.toBeNull();
    indexes[i.name] = { table: i.tbl_name, unique: Boolean(m![1]), columns: norm(m![4]), where: norm(m![5]) };
  }
  return { tables, indexes };
}

function expectedSchema() {
  const tables: Record<string, unknown[]> = {};
  for (const [name, cols] of Object.entries(exp.tables)) {
    tables[name] = cols.map(([n, type, nn, dflt, pk]) => [n, type, nn, dflt === "now" ? NOW : dflt, pk]);
  }
  const indexes: Record<string, unknown> = {};
  for (const [name, i] of Object.entries(exp.indexes)) {
    indexes[name] = { table: i.table, unique: i.unique, columns: norm(i.columns), where: norm(i.where) };
  }
  return { tables, indexes };
}

let double: NativeDouble | null = null;
afterEach(() => {
  double?.close();
  double = null;
});

describe("schema installation through the command bridge", () => {
  it("installs every table, column and index exactly as bound", async () => {
    double = await bootedDouble();
    const actual = actualSchema(double);
    const want = expectedSchema();
    expect(Object.keys(actual.tables).sort()).toEqual(Object.keys(want.tables).sort());
    for (const name of Object.keys(want.tables)) expect([name, actual.tables[name]]).toEqual([name, want.tables[name]]);
    expect(actual.indexes).toEqual(want.indexes);
  });

  it("installs the full-text tables, triggers and views", async () => {
    double = await bootedDouble();
    const d = double;
    for (const [name, cols] of Object.entries(exp.fts)) {
      const row = d.db.prepare("SELECT sql FROM sqlite_master WHERE name = ?").get(name) as { sql: string };
      expect(row.sql).toMatch(/USING fts5/i);
      expect(row.sql).toContain("remove_diacritics 2");
      // Products add prefix indexes for the first key typed into a product search and for a barcode's first digits.
      expect(row.sql).toContain(name === "inventory_fts" ? "prefix='1 2 3 4 5 6 7 8'" : "prefix='2 3 4'");
      const info = d.db.prepare(`PRAGMA table_info("${name}")`).all() as { name: string }[];
      expect(info.map((c) => c.name)).toEqual(cols);
    }
    const triggers = Object.fromEntries(objects(d, "trigger").map((t) => [t.name, t.tbl_name]));
    expect(triggers).toEqual(exp.triggers);
    for (const [name, cols] of Object.entries(exp.views)) {
      const info = d.db.prepare(`PRAGMA table_info("${name}")`).all() as { name: string }[];
      expect([name, info.map((c) => c.name)]).toEqual([name, cols]);
    }
    expect(objects(d, "view").map((v) => v.name).sort()).toEqual(Object.keys(exp.views).sort());
  });

  it("leaves the boot finished with no outbox rows and sync_seq last in the appended tables", async () => {
    double = await bootedDouble();
    expect(useAuthStore.getState().syncLoaded).toBe(true);
    expect(double.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get()).toEqual({ n: 0 });
    for (const t of ["user_legal_consents", "items_summary", "item_daily_summary", "daily_customer_sales",
      "daily_staff_sales", "sales_daily_summary", "shop_applications"]) {
      const cols = double.db.prepare(`PRAGMA table_info(${t})`).all() as { name: string }[];
      expect([t, cols.at(-1)!.name]).toEqual([t, "sync_seq"]);
    }
    const order = double.calls.map((c) => c.cmd).filter((c) => c === "hydrate_catalog" || c === "sync_configure");
    expect(order).toEqual(["hydrate_catalog", "sync_configure"]);
  });
});

// A database as an older version left it: columns missing, obsolete objects present, an
// effective_role_permissions view that summed masks.
function without(table: keyof typeof TABLES, drop: string[], add: string[] = []): string {
  const lines = TABLES[table].create.split("\n").filter((l) => !drop.some((c) => l.trim().startsWith(`${c} `)));
  const body = lines.join("\n").replace(/,\s*\n\s*\);$/, "\n);");
  return body.replace(/\n\s*\);$/, add.map((a) => `,\n  ${a}`).join("") + "\n);");
}

const OLD_SCHEMA = `
${without("users", ["linked_providers"])}
${without("shop_locations", ["is_public"])}
INSERT INTO shop_locations (id, name, shop_id, sync_seq) VALUES ('loc1', 'Main', 's1', 41), ('loc2', 'Back', 's1', 42);
${without("sold_items", ["created_by", "line_note"], ["receipt_unit_price REAL"])}
${without("items_summary", [])}
${without("shop_campaigns", ["buy_qty", "free_qty"])}
${without("stock_ledger", ["balance_after", "entry_no", "made_at", "sold_item_id"])}
${TABLES.item_barcodes.create}
CREATE INDEX idx_item_barcodes_code_form ON item_barcodes (shop_id, (CASE WHEN barcode GLOB '*[^0-9./ ' || char(9) || '-]*'
  THEN replace(replace(barcode, ' ', ''), char(9), '') ELSE replace(replace(replace(replace(replace(barcode, ' ', ''), char(9), ''), '-', ''), '.', ''), '/', '') END))
  WHERE deleted_at IS NULL;
INSERT INTO item_barcodes (id, shop_id, item_id, barcode) VALUES ('b1', 's1', 'i1', '#990-123-456'), ('b2', 's1', 'i2', 'mug-s');
CREATE TABLE product_list_lc (x); CREATE TABLE product_list_dirty (x); CREATE TABLE product_list_meta (x);
CREATE TABLE legal_documents (x);
CREATE TRIGGER trg_plc_inventory AFTER INSERT ON users BEGIN SELECT 1; END;
CREATE TRIGGER trg_stock_ledger_batch_fefo AFTER INSERT ON stock_ledger BEGIN SELECT 1; END;
CREATE TABLE sync_meta (shop_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT, PRIMARY KEY (shop_id, key));
INSERT INTO sync_meta VALUES ('s1', 'synced_tables', '["users","shop_locations","shops"]'),
  ('s2', 'synced_tables', 'not json'), ('s3', 'other', '["shop_locations"]');
${TABLES.user_shop_roles.create}
${TABLES.roles.create}
${TABLES.role_permissions.create}
CREATE VIEW effective_role_permissions AS SELECT usr.user_id, usr.shop_id, rp.resource,
  CAST(SUM(rp.actions_mask) AS INTEGER) AS actions_mask, MAX(rp.view_own_records) AS view_own_records,
  MIN(rp.read_window_hours) AS read_window_hours FROM user_shop_roles usr JOIN roles r ON r.id = usr.role_id
  JOIN role_permissions rp ON rp.role_id = usr.role_id WHERE rp.deleted_at IS NULL
  GROUP BY usr.user_id, usr.shop_id, rp.resource;
`;

function dump(d: NativeDouble) {
  const master = d.db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name").all();
  const cols: Record<string, unknown> = {};
  for (const t of objects(d, "table")) cols[t.name] = d.db.prepare(`PRAGMA table_info("${t.name}")`).all();
  const locations = d.db.prepare("SELECT id, sync_seq, is_public FROM shop_locations ORDER BY id").all();
  const meta = d.db.prepare("SELECT shop_id, key, value FROM sync_meta ORDER BY shop_id").all();
  return { master, cols, locations, meta };
}

describe("upgrade of an older database", () => {
  it("appends missing columns, drops obsolete objects and gives the same result when run twice", async () => {
    const { createNativeDouble } = await import("./support/nativeDouble");
    double = createNativeDouble();
    double.db.exec(OLD_SCHEMA);
    freshPage(double);
    await LocalDbBoot.ensure();
    const first = dump(double);

    const names = (first.master as { name: string }[]).map((m) => m.name);
    for (const gone of ["product_list_lc", "product_list_dirty", "product_list_meta", "legal_documents",
      "trg_plc_inventory", "trg_stock_ledger_batch_fefo"]) expect(names).not.toContain(gone);

    const colNames = (t: string) => (first.cols[t] as { name: string }[]).map((c) => c.name);
    expect(colNames("users").at(-1)).toBe("linked_providers");
    expect(colNames("sold_items").slice(-2)).toEqual(["created_by", "line_note"]);
    expect(colNames("sold_items")).not.toContain("receipt_unit_price");
    expect(colNames("items_summary").at(-1)).toBe("sync_seq");
    expect(colNames("shop_campaigns").slice(-2)).toEqual(["buy_qty", "free_qty"]);
    expect(colNames("stock_ledger").slice(-4)).toEqual(["balance_after", "entry_no", "made_at", "sold_item_id"]);

    // shop_locations gained is_public, so it is downloaded again.
    expect(first.locations).toEqual([
      { id: "loc1", sync_seq: 0, is_public: 0 },
      { id: "loc2", sync_seq: 0, is_public: 0 },
    ]);
    expect(first.meta).toEqual([
      { shop_id: "s1", key: "synced_tables", value: '["users","shops"]' },
      { shop_id: "s2", key: "synced_tables", value: "not json" },
      { shop_id: "s3", key: "other", value: '["shop_locations"]' },
    ]);

    // The barcode index an older version built on another expression is built on the form; its look-ups find by it.
    const codeIndex = (first.master as { name: string; sql: string }[]).find((m) => m.name === "idx_item_barcodes_code_form");
    expect(codeIndex?.sql).toContain("barcode_form(barcode)");
    expect(double.db.prepare(`SELECT group_concat(id) AS ids FROM item_barcodes INDEXED BY idx_item_barcodes_code_form
      WHERE shop_id = 's1' AND deleted_at IS NULL AND barcode_form(barcode) IN ('990123456', 'MUG-S')`).get()).toEqual({ ids: "b1,b2" });

    // The summing view is replaced: two READ grants stay READ.
    double.db.exec(`INSERT INTO roles (id, name, slug) VALUES ('r1', 'A', 'a'), ('r2', 'B', 'b');
      INSERT INTO user_shop_roles (id, user_id, shop_id, role_id) VALUES ('u1', 'u', 's1', 'r1'), ('u2', 'u', 's1', 'r2');
      INSERT INTO role_permissions (id, role_id, resource, actions_mask) VALUES ('p1', 'r1', 'sales', 1), ('p2', 'r2', 'sales', 1);`);
    expect(double.db.prepare("SELECT actions_mask FROM effective_role_permissions").get()).toEqual({ actions_mask: 1 });

    // A second start changes nothing and issues no ALTER TABLE.
    const callsBefore = double.calls.length;
    freshPage(double, true);
    await LocalDbBoot.ensure();
    const second = dump(double);
    expect(second).toEqual(first);
    const sqlOf = (c: { cmd: string; args: unknown }) => JSON.stringify(c.args);
    const secondCalls = double.calls.slice(callsBefore).map(sqlOf);
    expect(secondCalls.some((c) => /ALTER TABLE|DROP INDEX/i.test(c))).toBe(false);
    // Balance triggers whose definition is unchanged stay; the two views are made anew.
    expect(secondCalls.some((c) => /DROP TRIGGER IF EXISTS trg_\w+_balance_/.test(c))).toBe(false);
    expect(secondCalls.filter((c) => /DROP VIEW IF EXISTS (transaction_balance_view|stock_batches_effective)/.test(c))).toHaveLength(2);

    // A balance trigger with another definition is replaced.
    double.db.exec(`DROP TRIGGER trg_stock_ledger_balance_insert;
      CREATE TRIGGER trg_stock_ledger_balance_insert AFTER INSERT ON stock_ledger BEGIN SELECT 1; END;`);
    freshPage(double, true);
    await LocalDbBoot.ensure();
    expect(dump(double)).toEqual(first);
  });
});
