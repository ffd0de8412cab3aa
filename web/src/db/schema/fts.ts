// Full-text tables and the triggers that keep them in step with their base tables.
// A withdrawn row keeps its full-text row: every search joins the base table and filters.
// Each full-text row carries its base row's rowid, so a trigger finds it by rowid: a filter on a
// full-text column reads the whole table, which made every row written cost the size of the table.
// Inserts replace on rowid, since a base rowid can come back after a REPLACE left its old row behind.

const FTS_OPTIONS = "tokenize='unicode61 remove_diacritics 2', prefix='2 3 4'";

export function countUp(name: string): string {
  return `INSERT INTO count_table (name, cnt) VALUES ('${name}', 1) ON CONFLICT(name) DO UPDATE SET cnt = cnt + 1;`;
}

export function countDown(name: string): string {
  return `INSERT INTO count_table (name, cnt) VALUES ('${name}', 0) ON CONFLICT(name) DO UPDATE SET cnt = CASE WHEN cnt <= 0 THEN 0 ELSE cnt - 1 END;`;
}

/** A full-text table, its triggers, and the statement that refills it from its base table. */
export interface FtsGroup {
  table: string;
  create: string;
  triggers: { name: string; sql: string }[];
  rebuild: string[];
}

const trigger = (name: string, head: string, body: string) => ({
  name,
  sql: `CREATE TRIGGER IF NOT EXISTS ${name} ${head} BEGIN
    ${body}
  END;`,
});

const USERS_FTS_EXISTS = "EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'users_fts')";

/** A full-text table with one row per base row, its columns read from the base row `t`. */
function rowGroup(o: {
  prefix: string;
  fts: string;
  base: string;
  columns: string[];
  values: string[];
  /** Columns whose change rewrites the full-text row; every change when absent. */
  updateOf?: string;
  when?: string;
  counted: boolean;
}): FtsGroup {
  const fill = (where: string) => `INSERT OR REPLACE INTO ${o.fts} (rowid, ${o.columns.join(", ")})
      SELECT t.rowid, ${o.values.join(", ")} FROM ${o.base} t WHERE ${where};`;
  const when = o.when ? ` WHEN ${o.when}` : "";
  const on = (event: string) => `AFTER ${event} ON ${o.base}${when}`;
  const counted = (sql: string) => (o.counted ? `\n    ${sql}` : "");
  return {
    table: o.fts,
    create: `CREATE VIRTUAL TABLE IF NOT EXISTS ${o.fts} USING fts5(${o.columns.join(", ")}, ${FTS_OPTIONS});`,
    triggers: [
      trigger(`${o.prefix}_ai`, on("INSERT"), fill("t.rowid = NEW.rowid") + counted(countUp(o.fts))),
      trigger(`${o.prefix}_au`, on(o.updateOf ? `UPDATE OF ${o.updateOf}` : "UPDATE"), `DELETE FROM ${o.fts} WHERE rowid = OLD.rowid;
    ${fill("t.rowid = NEW.rowid")}`),
      trigger(`${o.prefix}_ad`, on("DELETE"), `DELETE FROM ${o.fts} WHERE rowid = OLD.rowid;` + counted(countDown(o.fts))),
    ],
    rebuild: [`DELETE FROM ${o.fts};`, fill("1")],
  };
}

const orEmpty = (...columns: string[]) => columns.map((c) => `COALESCE(t.${c}, '')`);

export const USERS_FTS = rowGroup({
  prefix: "users",
  fts: "users_fts",
  base: "users",
  columns: ["user_id", "full_name", "email", "phone_number"],
  values: ["t.id", ...orEmpty("full_name", "email", "phone_number")],
  when: USERS_FTS_EXISTS,
  counted: true,
});

export const CUSTOMER_FTS = rowGroup({
  prefix: "customer",
  fts: "customer_fts",
  base: "customers",
  columns: ["customer_id", "name", "phone", "email", "address_details"],
  values: ["t.id", ...orEmpty("name", "phone", "email", "address_details")],
  updateOf: "id, name, phone, email, address_details",
  counted: true,
});

export const SUPPLIER_FTS = rowGroup({
  prefix: "supplier",
  fts: "supplier_fts",
  base: "suppliers",
  columns: ["supplier_id", "name", "phone", "address"],
  values: ["t.id", ...orEmpty("name", "phone", "address")],
  updateOf: "id, name, phone, address",
  counted: true,
});

// All undeleted barcodes of a product, product-level and variant-level alike.
const productBarcodes = (itemId: string) =>
  `COALESCE((SELECT group_concat(b.barcode, ' ') FROM item_barcodes b WHERE b.item_id = ${itemId} AND b.deleted_at IS NULL), '')`;

const fillProducts = (where: string) => `INSERT OR REPLACE INTO inventory_fts (rowid, inventory_id, name, barcodes)
      SELECT i.rowid, i.id, i.name, ${productBarcodes("i.id")} FROM inventory i WHERE ${where};`;

// The product a barcode names, found through its primary key.
const refreshProduct = (itemId: string) => `DELETE FROM inventory_fts WHERE rowid = (SELECT rowid FROM inventory WHERE id = ${itemId});
    ${fillProducts(`i.id = ${itemId}`)}`;

// Products add prefix indexes of one and of five to eight characters: without them the first letter
// typed into a product search, or the first digits of a barcode typed one by one (a shop's in-store
// codes share their first seven digits), merge the lists of every word starting with them, twice
// (once to match, once to score). From nine digits on, few enough codes share the prefix.
export const INVENTORY_FTS: FtsGroup = {
  table: "inventory_fts",
  create: "CREATE VIRTUAL TABLE IF NOT EXISTS inventory_fts USING fts5(inventory_id, name, barcodes, tokenize='unicode61 remove_diacritics 2', prefix='1 2 3 4 5 6 7 8');",
  triggers: [
    trigger("inventory_ai", "AFTER INSERT ON inventory", fillProducts("i.rowid = NEW.rowid")),
    trigger("inventory_au", "AFTER UPDATE OF id, name ON inventory", `DELETE FROM inventory_fts WHERE rowid = OLD.rowid;
    ${fillProducts("i.rowid = NEW.rowid")}`),
    trigger("inventory_ad", "AFTER DELETE ON inventory", "DELETE FROM inventory_fts WHERE rowid = OLD.rowid;"),
    trigger("item_barcodes_ai", "AFTER INSERT ON item_barcodes", refreshProduct("NEW.item_id")),
    trigger("item_barcodes_au", "AFTER UPDATE OF barcode, deleted_at ON item_barcodes", refreshProduct("NEW.item_id")),
    trigger("item_barcodes_ad", "AFTER DELETE ON item_barcodes", refreshProduct("OLD.item_id")),
  ],
  rebuild: ["DELETE FROM inventory_fts;", fillProducts("1")],
};

// A variant's undeleted barcodes: rows naming both its product and the variant.
const variantBarcodes = (o: string) =>
  `COALESCE((SELECT group_concat(b.barcode, ' ') FROM item_barcodes b WHERE b.item_id = ${o}.item_id AND b.option_id = ${o}.id AND b.deleted_at IS NULL), '')`;

const fillVariants = (where: string) => `INSERT OR REPLACE INTO option_fts (rowid, option_id, item_id, name, barcode, specs, serial_no)
      SELECT o.rowid, o.id, o.item_id, o.name, ${variantBarcodes("o")}, COALESCE(o.specs, ''), COALESCE(o.serial_no, '')
      FROM item_options o WHERE ${where};`;

const dropVariant = (optionId: string) =>
  `DELETE FROM option_fts WHERE rowid = (SELECT rowid FROM item_options WHERE id = ${optionId});`;

// A variant written again with INSERT OR REPLACE leaves the row it replaced in the full-text table
// under another rowid; the phrase match finds it through the full-text index.
const dropReplacedVariant = `DELETE FROM option_fts
      WHERE option_fts MATCH 'option_id : "' || replace(NEW.id, '"', '""') || '"'
        AND option_id = NEW.id AND rowid <> NEW.rowid;`;

export const OPTION_FTS: FtsGroup = {
  table: "option_fts",
  create: `CREATE VIRTUAL TABLE IF NOT EXISTS option_fts USING fts5(option_id, item_id, name, barcode, specs, serial_no, ${FTS_OPTIONS});`,
  triggers: [
    trigger("option_ai", "AFTER INSERT ON item_options", `${dropReplacedVariant}
    ${fillVariants("o.rowid = NEW.rowid")}
    ${countUp("option_fts")}`),
    trigger("option_au", "AFTER UPDATE OF name, specs, serial_no, deleted_at ON item_options", `DELETE FROM option_fts WHERE rowid = OLD.rowid;
    ${fillVariants("o.rowid = NEW.rowid")}`),
    trigger("option_ad", "AFTER DELETE ON item_options", `DELETE FROM option_fts WHERE rowid = OLD.rowid;
    ${countDown("option_fts")}`),
    trigger("item_barcode_ai", "AFTER INSERT ON item_barcodes WHEN NEW.option_id IS NOT NULL", `${dropVariant("NEW.option_id")}
    ${fillVariants("o.id = NEW.option_id AND o.item_id = NEW.item_id")}`),
    trigger("item_barcode_au", `AFTER UPDATE OF barcode, item_id, option_id, deleted_at ON item_barcodes
    WHEN OLD.option_id IS NOT NULL OR NEW.option_id IS NOT NULL`, `${dropVariant("OLD.option_id")}
    ${dropVariant("NEW.option_id")}
    ${fillVariants("o.id IN (OLD.option_id, NEW.option_id) AND o.item_id IN (OLD.item_id, NEW.item_id)")}`),
    trigger("item_barcode_ad", "AFTER DELETE ON item_barcodes WHEN OLD.option_id IS NOT NULL", `${dropVariant("OLD.option_id")}
    ${fillVariants("o.id = OLD.option_id AND o.item_id = OLD.item_id")}`),
  ],
  rebuild: ["DELETE FROM option_fts;", fillVariants("1")],
};

export const CATALOG_ASSETS_PRODUCTS_FTS = rowGroup({
  prefix: "catalog_assets_products",
  fts: "catalog_assets_products_fts",
  base: "catalog_assets_products",
  columns: ["catalog_product_id", "name"],
  values: ["t.id", ...orEmpty("name")],
  updateOf: "id, name",
  counted: false,
});
