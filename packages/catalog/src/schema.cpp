#include "brenvik/catalog/schema.h"

namespace brenvik::catalog {

// Every CREATE carries IF NOT EXISTS: running the script again over a catalog changes nothing.
const char* const kCatalogSchema = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
PRAGMA foreign_keys=ON;

CREATE TABLE IF NOT EXISTS _catalog_seed_lock (
  key TEXT PRIMARY KEY,
  seeded_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS catalog_parent_categories (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  last_updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_parent_categories_slug ON catalog_parent_categories(slug);
CREATE INDEX IF NOT EXISTS idx_parent_categories_name ON catalog_parent_categories(name);

CREATE TABLE IF NOT EXISTS catalog_subcategories (
  id TEXT PRIMARY KEY,
  parent_category_id TEXT NOT NULL,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  last_updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_subcategories_slug ON catalog_subcategories(slug);
CREATE INDEX IF NOT EXISTS idx_subcategories_name ON catalog_subcategories(name);
CREATE INDEX IF NOT EXISTS idx_subcategories_parent_id ON catalog_subcategories(parent_category_id);

CREATE TABLE IF NOT EXISTS catalog_brands (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  last_updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_brands_slug ON catalog_brands(slug);
CREATE INDEX IF NOT EXISTS idx_brands_name ON catalog_brands(name);

CREATE TABLE IF NOT EXISTS catalog_products (
  id TEXT PRIMARY KEY,
  brand_id TEXT NOT NULL,
  subcategory_id TEXT NOT NULL,
  name TEXT NOT NULL,
  normalized_name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  tags TEXT NOT NULL,
  last_updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_products_slug ON catalog_products(slug);
CREATE INDEX IF NOT EXISTS idx_products_normalized_name ON catalog_products(normalized_name);
CREATE INDEX IF NOT EXISTS idx_products_name ON catalog_products(name);
CREATE INDEX IF NOT EXISTS idx_products_brand_id ON catalog_products(brand_id);
CREATE INDEX IF NOT EXISTS idx_products_subcategory_id ON catalog_products(subcategory_id);

CREATE VIRTUAL TABLE IF NOT EXISTS catalog_brands_fts USING fts5(
  brand_id, name,
  tokenize='unicode61 remove_diacritics 2', prefix='2 3 4'
);
CREATE VIRTUAL TABLE IF NOT EXISTS catalog_subcategories_fts USING fts5(
  subcategory_id, name, parent_category_name,
  tokenize='unicode61 remove_diacritics 2', prefix='2 3 4'
);
CREATE VIRTUAL TABLE IF NOT EXISTS catalog_products_fts USING fts5(
  product_id, name,
  tokenize='unicode61 remove_diacritics 2', prefix='2 3 4'
);

CREATE TRIGGER IF NOT EXISTS catalog_brands_ai AFTER INSERT ON catalog_brands FOR EACH ROW BEGIN
  INSERT INTO catalog_brands_fts (brand_id, name) VALUES (NEW.id, NEW.name);
END;
CREATE TRIGGER IF NOT EXISTS catalog_brands_au AFTER UPDATE ON catalog_brands FOR EACH ROW BEGIN
  DELETE FROM catalog_brands_fts WHERE brand_id = OLD.id;
  INSERT INTO catalog_brands_fts (brand_id, name) VALUES (NEW.id, NEW.name);
END;
CREATE TRIGGER IF NOT EXISTS catalog_brands_ad AFTER DELETE ON catalog_brands FOR EACH ROW BEGIN
  DELETE FROM catalog_brands_fts WHERE brand_id = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS catalog_subcategories_ai AFTER INSERT ON catalog_subcategories FOR EACH ROW BEGIN
  INSERT INTO catalog_subcategories_fts (subcategory_id, name, parent_category_name)
  VALUES (NEW.id, NEW.name, (SELECT name FROM catalog_parent_categories WHERE id = NEW.parent_category_id));
END;
CREATE TRIGGER IF NOT EXISTS catalog_subcategories_au AFTER UPDATE ON catalog_subcategories FOR EACH ROW BEGIN
  DELETE FROM catalog_subcategories_fts WHERE subcategory_id = OLD.id;
  INSERT INTO catalog_subcategories_fts (subcategory_id, name, parent_category_name)
  VALUES (NEW.id, NEW.name, (SELECT name FROM catalog_parent_categories WHERE id = NEW.parent_category_id));
END;
CREATE TRIGGER IF NOT EXISTS catalog_subcategories_ad AFTER DELETE ON catalog_subcategories FOR EACH ROW BEGIN
  DELETE FROM catalog_subcategories_fts WHERE subcategory_id = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS catalog_parent_categories_au AFTER UPDATE ON catalog_parent_categories FOR EACH ROW BEGIN
  UPDATE catalog_subcategories_fts SET parent_category_name = NEW.name
  WHERE subcategory_id IN (SELECT id FROM catalog_subcategories WHERE parent_category_id = NEW.id);
END;

CREATE TRIGGER IF NOT EXISTS catalog_products_ai AFTER INSERT ON catalog_products FOR EACH ROW BEGIN
  INSERT INTO catalog_products_fts (product_id, name) VALUES (NEW.id, NEW.normalized_name);
END;
CREATE TRIGGER IF NOT EXISTS catalog_products_au AFTER UPDATE ON catalog_products FOR EACH ROW BEGIN
  DELETE FROM catalog_products_fts WHERE product_id = OLD.id;
  INSERT INTO catalog_products_fts (product_id, name) VALUES (NEW.id, NEW.normalized_name);
END;
CREATE TRIGGER IF NOT EXISTS catalog_products_ad AFTER DELETE ON catalog_products FOR EACH ROW BEGIN
  DELETE FROM catalog_products_fts WHERE product_id = OLD.id;
END;
)sql";

}  // namespace brenvik::catalog
