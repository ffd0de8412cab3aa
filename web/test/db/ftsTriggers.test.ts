import { afterEach, describe, expect, it } from "vitest";
import { bootedDouble, freshPage } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { LocalDbBoot } from "../../src/db/boot";
import { pickProducts, searchCustomers } from "../../src/db/search";
import {
  CATALOG_ASSETS_PRODUCTS_FTS,
  CUSTOMER_FTS,
  INVENTORY_FTS,
  OPTION_FTS,
  SUPPLIER_FTS,
  USERS_FTS,
} from "../../src/db/schema/fts";

const GROUPS = [USERS_FTS, CUSTOMER_FTS, SUPPLIER_FTS, INVENTORY_FTS, OPTION_FTS, CATALOG_ASSETS_PRODUCTS_FTS];
const BASE: Record<string, [string, string]> = {
  users_fts: ["users", "user_id"],
  customer_fts: ["customers", "customer_id"],
  supplier_fts: ["suppliers", "supplier_id"],
  inventory_fts: ["inventory", "inventory_id"],
  option_fts: ["item_options", "option_id"],
  catalog_assets_products_fts: ["catalog_assets_products", "catalog_product_id"],
};

let double: NativeDouble | null = null;
afterEach(() => {
  double?.close();
  double = null;
});

/**
 * Every statement of every installed search-index trigger, planned with its NEW and OLD values
 * made literal; returns the plan lines that read a whole table or index. A full-text table read
 * through MATCH or its rowid names an index string; a plain read of it names none.
 */
function fullScans(d: NativeDouble): string[] {
  const found: string[] = [];
  const triggers = d.db
    .prepare("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%\\_fts%' ESCAPE '\\' ORDER BY name")
    .all() as { name: string; sql: string }[];
  expect(triggers.map((t) => t.name).sort()).toEqual(GROUPS.flatMap((g) => g.triggers.map((x) => x.name)).sort());
  for (const t of triggers) {
    const body = t.sql.slice(t.sql.indexOf("BEGIN") + 5, t.sql.lastIndexOf("END"));
    for (const statement of body.split(/;\s*\n/).map((s) => s.trim()).filter(Boolean)) {
      const sql = statement.replace(/\b(NEW|OLD)\.rowid\b/g, "1").replace(/\b(NEW|OLD)\.\w+/g, "'x'");
      const plan = d.db.prepare(`EXPLAIN QUERY PLAN ${sql}`).all() as { detail: string }[];
      for (const { detail } of plan) {
        const scan = /^SCAN /.test(detail) && !/^SCAN CONSTANT ROW/.test(detail) && !/VIRTUAL TABLE INDEX \d+:\S/.test(detail);
        if (scan) found.push(`${t.name}: ${detail} <- ${sql.replace(/\s+/g, " ").slice(0, 90)}`);
      }
    }
  }
  return found;
}

/** Each full-text table whose rows are not exactly one per base row, under that row's rowid and id. */
function strays(d: NativeDouble): Record<string, { rows: number; indexed: number; matched: number }> {
  const out: Record<string, { rows: number; indexed: number; matched: number }> = {};
  for (const [fts, [base, idColumn]] of Object.entries(BASE)) {
    const counts = d.db
      .prepare(`SELECT (SELECT COUNT(*) FROM ${base}) AS rows, (SELECT COUNT(*) FROM ${fts}) AS indexed,
        (SELECT COUNT(*) FROM ${fts} f JOIN ${base} b ON b.rowid = f.rowid AND b.id = f.${idColumn}) AS matched`)
      .get() as { rows: number; indexed: number; matched: number };
    if (counts.indexed !== counts.rows || counts.matched !== counts.rows) out[fts] = counts;
  }
  return out;
}

describe("search-index triggers", () => {
  it("reach each row they change through an index or rowid, never a whole table", async () => {
    double = await bootedDouble();
    expect(fullScans(double)).toEqual([]);
  });

  it("keep one full-text row per base row under its rowid through inserts, updates, REPLACE and deletes", async () => {
    double = await bootedDouble();
    const d = double;
    d.db.exec(`INSERT INTO inventory (id, shop_id, name, created_by, tax_rate) VALUES ('i1', 's', 'Shirt', 'u', 0), ('i2', 's', 'Cap', 'u', 0);
      INSERT INTO item_options (id, item_id, name) VALUES ('o1', 'i1', 'Red'), ('o2', 'i1', 'Blue');
      INSERT INTO item_barcodes (id, shop_id, item_id, option_id, barcode, is_primary) VALUES
        ('b1', 's', 'i1', 'o1', '777', 0), ('b2', 's', 'i1', NULL, '778', 1), ('b3', 's', 'i2', NULL, '900', 1);
      UPDATE item_barcodes SET option_id = 'o2' WHERE id = 'b1';
      UPDATE inventory SET name = 'Tee' WHERE id = 'i1';
      INSERT OR REPLACE INTO item_options (id, item_id, name) VALUES ('o1', 'i1', 'Crimson');
      DELETE FROM inventory WHERE id = 'i2';
      INSERT INTO inventory (id, shop_id, name, created_by, tax_rate) VALUES ('i3', 's', 'Hat', 'u', 0);
      INSERT INTO customers (id, shop_id, name, created_by) VALUES ('c1', 's', 'Ada', 'u');
      UPDATE customers SET phone = '0803' WHERE id = 'c1';
      INSERT INTO suppliers (id, shop_id, name) VALUES ('p1', 's', 'Foods');
      INSERT INTO users (id, full_name, email) VALUES ('u1', 'Ada', 'a@x');`);
    expect(strays(d)).toEqual({});
    const rows = (sql: string) => d.db.prepare(sql).all();
    // Barcodes are matched as words, in whatever order the look-up gives them.
    const products = rows("SELECT inventory_id, name, barcodes FROM inventory_fts ORDER BY inventory_id") as { barcodes: string }[];
    expect(products.map((p) => ({ ...p, barcodes: p.barcodes.split(" ").sort().join(" ") }))).toEqual([
      { inventory_id: "i1", name: "Tee", barcodes: "777 778" },
      { inventory_id: "i3", name: "Hat", barcodes: "" },
    ]);
    expect(rows("SELECT option_id, name, barcode FROM option_fts ORDER BY option_id")).toEqual([
      { option_id: "o1", name: "Crimson", barcode: "" },
      { option_id: "o2", name: "Blue", barcode: "777" },
    ]);
  });
});

// Triggers as an older version installed them: they found full-text rows by id, and each
// rewrite gave the row a new rowid, so the rowids no longer follow the base rows.
const OLD_TRIGGERS = `
DROP TRIGGER inventory_ai; DROP TRIGGER inventory_au; DROP TRIGGER item_barcodes_ai;
DROP TRIGGER customer_ai; DROP TRIGGER customer_au;
CREATE TRIGGER inventory_ai AFTER INSERT ON inventory BEGIN
  INSERT INTO inventory_fts (inventory_id, name, barcodes) VALUES (NEW.id, NEW.name, '');
END;
CREATE TRIGGER inventory_au AFTER UPDATE OF id, name ON inventory BEGIN
  DELETE FROM inventory_fts WHERE inventory_id = OLD.id;
  INSERT INTO inventory_fts (inventory_id, name, barcodes) VALUES (NEW.id, NEW.name,
    COALESCE((SELECT group_concat(b.barcode, ' ') FROM item_barcodes b WHERE b.item_id = NEW.id AND b.deleted_at IS NULL), ''));
END;
CREATE TRIGGER item_barcodes_ai AFTER INSERT ON item_barcodes BEGIN
  DELETE FROM inventory_fts WHERE inventory_id = NEW.item_id;
  INSERT INTO inventory_fts (inventory_id, name, barcodes)
    SELECT i.id, i.name, COALESCE((SELECT group_concat(b.barcode, ' ') FROM item_barcodes b
      WHERE b.item_id = i.id AND b.deleted_at IS NULL), '') FROM inventory i WHERE i.id = NEW.item_id;
END;
CREATE TRIGGER customer_ai AFTER INSERT ON customers BEGIN
  INSERT INTO customer_fts (customer_id, name, phone, email, address_details)
    VALUES (NEW.id, COALESCE(NEW.name, ''), COALESCE(NEW.phone, ''), COALESCE(NEW.email, ''), COALESCE(NEW.address_details, ''));
END;
CREATE TRIGGER customer_au AFTER UPDATE OF id, name, phone, email, address_details ON customers BEGIN
  DELETE FROM customer_fts WHERE customer_id = OLD.id;
  INSERT INTO customer_fts (customer_id, name, phone, email, address_details)
    VALUES (NEW.id, COALESCE(NEW.name, ''), COALESCE(NEW.phone, ''), COALESCE(NEW.email, ''), COALESCE(NEW.address_details, ''));
END;
INSERT INTO inventory (id, shop_id, name, created_by, tax_rate) VALUES ('i1', 's', 'Rice', 'u', 0), ('i2', 's', 'Beans', 'u', 0);
INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES ('b1', 's', 'i1', '111', 1);
UPDATE inventory SET name = 'Brown Beans' WHERE id = 'i2';
INSERT INTO customers (id, shop_id, name, created_by) VALUES ('c1', 's', 'Ada', 'u'), ('c2', 's', 'Bola', 'u');
UPDATE customers SET phone = '0803' WHERE id = 'c1';
`;

describe("upgrade of a database indexed by the older triggers", () => {
  it("replaces the triggers and refills the index once, so later writes leave each row found once", async () => {
    double = await bootedDouble();
    const d = double;
    d.db.exec(OLD_TRIGGERS);
    expect(strays(d)).not.toEqual({}); // the fixture holds rows off their base rowids
    freshPage(d, true);
    await LocalDbBoot.ensure();
    expect([fullScans(d), strays(d)]).toEqual([[], {}]);

    d.db.exec(`UPDATE inventory SET name = 'White Rice' WHERE id = 'i1';
      INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES ('b2', 's', 'i2', '222', 1);
      UPDATE customers SET name = 'Ada Obi' WHERE id = 'c1';`);
    const products = async (search: string) =>
      (await pickProducts({ shopId: "s", kind: "brand", id: "none", inside: false, search })).map((r) => r.id);
    expect(await products("rice")).toEqual(["i1"]);
    expect(await products("111")).toEqual(["i1"]);
    expect(await products("beans")).toEqual(["i2"]);
    expect(await products("222")).toEqual(["i2"]);
    expect((await searchCustomers({ shopId: "s", search: "ada" })).data.map((r) => r.id)).toEqual(["c1"]);

    // A second start finds the triggers current and leaves the index as it is.
    const before = d.db.prepare("SELECT rowid, * FROM inventory_fts ORDER BY rowid").all();
    freshPage(d, true);
    await LocalDbBoot.ensure();
    expect(d.db.prepare("SELECT rowid, * FROM inventory_fts ORDER BY rowid").all()).toEqual(before);
  });
});

describe("upgrade of a product index made with other prefix indexes", () => {
  it.each(["2 3 4", "1 2 3 4"])("from prefix='%s': makes the table anew with the current indexes, refills it once, and leaves it alone on the next start", async (older) => {
    double = await bootedDouble();
    const d = double;
    d.db.exec(`INSERT INTO inventory (id, shop_id, name, created_by, tax_rate) VALUES ('i1', 's', 'Rice', 'u', 0), ('i2', 's', 'Red beans', 'u', 0);
      INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES ('b1', 's', 'i1', '4711000', 1);
      DROP TABLE inventory_fts;
      CREATE VIRTUAL TABLE inventory_fts USING fts5(inventory_id, name, barcodes, tokenize='unicode61 remove_diacritics 2', prefix='${older}');
      INSERT INTO inventory_fts (inventory_id, name, barcodes) VALUES ('i2', 'Red beans', '');`);
    const definition = () => (d.db.prepare("SELECT sql FROM sqlite_master WHERE name = 'inventory_fts'").get() as { sql: string }).sql;
    freshPage(d, true);
    await LocalDbBoot.ensure();
    expect(definition()).toContain("prefix='1 2 3 4 5 6 7 8'");
    expect(strays(d)).toEqual({});
    const products = async (search: string) =>
      (await pickProducts({ shopId: "s", kind: "brand", id: "none", inside: false, search })).map((r) => r.id).sort();
    expect([await products("r"), await products("4"), await products("47110"), await products("b")]).toEqual([["i1", "i2"], ["i1"], ["i1"], ["i2"]]);

    const before = d.db.prepare("SELECT rowid, * FROM inventory_fts ORDER BY rowid").all();
    d.db.exec("INSERT INTO inventory_fts (inventory_id, name, barcodes) VALUES ('marker', 'kept', '')");
    freshPage(d, true);
    await LocalDbBoot.ensure();
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM inventory_fts WHERE inventory_id = 'marker'").get()).toEqual({ n: 1 });
    expect(d.db.prepare("SELECT rowid, * FROM inventory_fts WHERE inventory_id <> 'marker' ORDER BY rowid").all()).toEqual(before);
  });
});
