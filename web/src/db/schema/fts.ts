// Full-text tables and the triggers that keep them in step with their base tables.
// A withdrawn row keeps its full-text row: every search joins the base table and filters.

const FTS_OPTIONS = "tokenize='unicode61 remove_diacritics 2', prefix='2 3 4'";

export function countUp(name: string): string {
  return `INSERT INTO count_table (name, cnt) VALUES ('${name}', 1) ON CONFLICT(name) DO UPDATE SET cnt = cnt + 1;`;
}

export function countDown(name: string): string {
  return `INSERT INTO count_table (name, cnt) VALUES ('${name}', 0) ON CONFLICT(name) DO UPDATE SET cnt = CASE WHEN cnt <= 0 THEN 0 ELSE cnt - 1 END;`;
}

const USERS_FTS_EXISTS = "EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'users_fts')";

export const USERS_FTS = [
  `CREATE VIRTUAL TABLE IF NOT EXISTS users_fts USING fts5(user_id, full_name, email, phone_number, ${FTS_OPTIONS});`,
  `CREATE TRIGGER IF NOT EXISTS users_ai AFTER INSERT ON users WHEN ${USERS_FTS_EXISTS} BEGIN
    INSERT INTO users_fts (user_id, full_name, email, phone_number)
      VALUES (NEW.id, COALESCE(NEW.full_name, ''), COALESCE(NEW.email, ''), COALESCE(NEW.phone_number, ''));
    ${countUp("users_fts")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS users_au AFTER UPDATE ON users WHEN ${USERS_FTS_EXISTS} BEGIN
    DELETE FROM users_fts WHERE user_id = OLD.id;
    INSERT INTO users_fts (user_id, full_name, email, phone_number)
      VALUES (NEW.id, COALESCE(NEW.full_name, ''), COALESCE(NEW.email, ''), COALESCE(NEW.phone_number, ''));
  END;`,
  `CREATE TRIGGER IF NOT EXISTS users_ad AFTER DELETE ON users WHEN ${USERS_FTS_EXISTS} BEGIN
    DELETE FROM users_fts WHERE user_id = OLD.id;
    ${countDown("users_fts")}
  END;`,
];

export const CUSTOMER_FTS = [
  `CREATE VIRTUAL TABLE IF NOT EXISTS customer_fts USING fts5(customer_id, name, phone, email, address_details, ${FTS_OPTIONS});`,
  `CREATE TRIGGER IF NOT EXISTS customer_ai AFTER INSERT ON customers BEGIN
    INSERT INTO customer_fts (customer_id, name, phone, email, address_details)
      VALUES (NEW.id, COALESCE(NEW.name, ''), COALESCE(NEW.phone, ''), COALESCE(NEW.email, ''), COALESCE(NEW.address_details, ''));
    ${countUp("customer_fts")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS customer_au AFTER UPDATE OF id, name, phone, email, address_details ON customers BEGIN
    DELETE FROM customer_fts WHERE customer_id = OLD.id;
    INSERT INTO customer_fts (customer_id, name, phone, email, address_details)
      VALUES (NEW.id, COALESCE(NEW.name, ''), COALESCE(NEW.phone, ''), COALESCE(NEW.email, ''), COALESCE(NEW.address_details, ''));
  END;`,
  `CREATE TRIGGER IF NOT EXISTS customer_ad AFTER DELETE ON customers BEGIN
    DELETE FROM customer_fts WHERE customer_id = OLD.id;
    ${countDown("customer_fts")}
  END;`,
];

export const SUPPLIER_FTS = [
  `CREATE VIRTUAL TABLE IF NOT EXISTS supplier_fts USING fts5(supplier_id, name, phone, address, ${FTS_OPTIONS});`,
  `CREATE TRIGGER IF NOT EXISTS supplier_ai AFTER INSERT ON suppliers BEGIN
    INSERT INTO supplier_fts (supplier_id, name, phone, address)
      VALUES (NEW.id, COALESCE(NEW.name, ''), COALESCE(NEW.phone, ''), COALESCE(NEW.address, ''));
    ${countUp("supplier_fts")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS supplier_au AFTER UPDATE OF id, name, phone, address ON suppliers BEGIN
    DELETE FROM supplier_fts WHERE supplier_id = OLD.id;
    INSERT INTO supplier_fts (supplier_id, name, phone, address)
      VALUES (NEW.id, COALESCE(NEW.name, ''), COALESCE(NEW.phone, ''), COALESCE(NEW.address, ''));
  END;`,
  `CREATE TRIGGER IF NOT EXISTS supplier_ad AFTER DELETE ON suppliers BEGIN
    DELETE FROM supplier_fts WHERE supplier_id = OLD.id;
    ${countDown("supplier_fts")}
  END;`,
];

// All undeleted barcodes of a product, product-level and variant-level alike.
const productBarcodes = (itemId: string) =>
  `COALESCE((SELECT group_concat(b.barcode, ' ') FROM item_barcodes b WHERE b.item_id = ${itemId} AND b.deleted_at IS NULL), '')`;

const refreshProduct = (itemId: string) => `DELETE FROM inventory_fts WHERE inventory_id = ${itemId};
    INSERT INTO inventory_fts (inventory_id, name, barcodes)
      SELECT i.id, i.name, ${productBarcodes("i.id")} FROM inventory i WHERE i.id = ${itemId};`;

export const INVENTORY_FTS = [
  `CREATE VIRTUAL TABLE IF NOT EXISTS inventory_fts USING fts5(inventory_id, name, barcodes, ${FTS_OPTIONS});`,
  `CREATE TRIGGER IF NOT EXISTS inventory_ai AFTER INSERT ON inventory BEGIN
    INSERT INTO inventory_fts (inventory_id, name, barcodes) VALUES (NEW.id, NEW.name, ${productBarcodes("NEW.id")});
  END;`,
  `CREATE TRIGGER IF NOT EXISTS inventory_au AFTER UPDATE OF id, name ON inventory BEGIN
    DELETE FROM inventory_fts WHERE inventory_id = OLD.id;
    INSERT INTO inventory_fts (inventory_id, name, barcodes) VALUES (NEW.id, NEW.name, ${productBarcodes("NEW.id")});
  END;`,
  `CREATE TRIGGER IF NOT EXISTS inventory_ad AFTER DELETE ON inventory BEGIN
    DELETE FROM inventory_fts WHERE inventory_id = OLD.id;
  END;`,
  `CREATE TRIGGER IF NOT EXISTS item_barcodes_ai AFTER INSERT ON item_barcodes BEGIN
    ${refreshProduct("NEW.item_id")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS item_barcodes_au AFTER UPDATE OF barcode, deleted_at ON item_barcodes BEGIN
    ${refreshProduct("NEW.item_id")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS item_barcodes_ad AFTER DELETE ON item_barcodes BEGIN
    ${refreshProduct("OLD.item_id")}
  END;`,
];

// A variant's undeleted barcodes: rows naming both its product and the variant.
const variantBarcodes = (o: string) =>
  `COALESCE((SELECT group_concat(b.barcode, ' ') FROM item_barcodes b WHERE b.item_id = ${o}.item_id AND b.option_id = ${o}.id AND b.deleted_at IS NULL), '')`;

const insertVariantsWhere = (where: string) => `INSERT INTO option_fts (option_id, item_id, name, barcode, specs, serial_no)
      SELECT o.id, o.item_id, o.name, ${variantBarcodes("o")}, COALESCE(o.specs, ''), COALESCE(o.serial_no, '')
      FROM item_options o WHERE ${where};`;

export const OPTION_FTS = [
  `CREATE VIRTUAL TABLE IF NOT EXISTS option_fts USING fts5(option_id, item_id, name, barcode, specs, serial_no, ${FTS_OPTIONS});`,
  `CREATE TRIGGER IF NOT EXISTS option_ai AFTER INSERT ON item_options BEGIN
    DELETE FROM option_fts WHERE option_id = NEW.id;
    ${insertVariantsWhere("o.id = NEW.id")}
    ${countUp("option_fts")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS option_au AFTER UPDATE OF name, specs, serial_no, deleted_at ON item_options BEGIN
    DELETE FROM option_fts WHERE option_id = OLD.id;
    ${insertVariantsWhere("o.id = NEW.id")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS option_ad AFTER DELETE ON item_options BEGIN
    DELETE FROM option_fts WHERE option_id = OLD.id;
    ${countDown("option_fts")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS item_barcode_ai AFTER INSERT ON item_barcodes WHEN NEW.option_id IS NOT NULL BEGIN
    DELETE FROM option_fts WHERE option_id = NEW.option_id;
    ${insertVariantsWhere("o.id = NEW.option_id AND o.item_id = NEW.item_id")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS item_barcode_au AFTER UPDATE OF barcode, item_id, option_id, deleted_at ON item_barcodes
    WHEN OLD.option_id IS NOT NULL OR NEW.option_id IS NOT NULL BEGIN
    DELETE FROM option_fts WHERE option_id IN (OLD.option_id, NEW.option_id);
    ${insertVariantsWhere("o.id IN (OLD.option_id, NEW.option_id) AND o.item_id IN (OLD.item_id, NEW.item_id)")}
  END;`,
  `CREATE TRIGGER IF NOT EXISTS item_barcode_ad AFTER DELETE ON item_barcodes WHEN OLD.option_id IS NOT NULL BEGIN
    DELETE FROM option_fts WHERE option_id = OLD.option_id;
    ${insertVariantsWhere("o.id = OLD.option_id AND o.item_id = OLD.item_id")}
  END;`,
];

export const CATALOG_ASSETS_PRODUCTS_FTS = [
  `CREATE VIRTUAL TABLE IF NOT EXISTS catalog_assets_products_fts USING fts5(catalog_product_id, name, ${FTS_OPTIONS});`,
  `CREATE TRIGGER IF NOT EXISTS catalog_assets_products_ai AFTER INSERT ON catalog_assets_products BEGIN
    INSERT INTO catalog_assets_products_fts (catalog_product_id, name) VALUES (NEW.id, COALESCE(NEW.name, ''));
  END;`,
  `CREATE TRIGGER IF NOT EXISTS catalog_assets_products_au AFTER UPDATE OF id, name ON catalog_assets_products BEGIN
    DELETE FROM catalog_assets_products_fts WHERE catalog_product_id = OLD.id;
    INSERT INTO catalog_assets_products_fts (catalog_product_id, name) VALUES (NEW.id, COALESCE(NEW.name, ''));
  END;`,
  `CREATE TRIGGER IF NOT EXISTS catalog_assets_products_ad AFTER DELETE ON catalog_assets_products BEGIN
    DELETE FROM catalog_assets_products_fts WHERE catalog_product_id = OLD.id;
  END;`,
];
