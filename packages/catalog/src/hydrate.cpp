/*
 * Creates the catalog schema, then seeds the tables once per database. The lock row decides
 * whether to seed: when it exists, the seed files are not even opened. Otherwise all four files
 * are parsed into memory with no connection held, and then written on one connection in a single
 * transaction. The lock row is written last in that same transaction, so a failure leaves neither
 * rows nor lock and the next call tries again.
 */
#include <sqlite3.h>

#include "brenvik/catalog/catalog.h"
#include "brenvik/catalog/schema.h"
#include "brenvik/catalog/seed.h"
#include "brenvik/db/error.h"
#include "brenvik/db/statement_cache.h"

namespace brenvik::catalog {
namespace {

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message is copied before it is freed; when SQLite supplies none, the generic text for
    // the code stands in.
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw db::DbError(sqlite3_extended_errcode(db), text);
  }
}

// Owns the strings that insert binds by address, so it must outlive the write.
struct Seed {
  std::vector<ParentCategory> parents;
  std::vector<Subcategory> subcategories;
  std::vector<Brand> brands;
  std::vector<Product> products;
};

// One row: the cached statement bound with `values` (all text) and stepped once.
void insert(sqlite3* db, db::StatementCache& cache, const char* sql, std::initializer_list<const std::string*> values) {
  sqlite3_stmt* st = cache.prepare(db, sql);
  int i = 0;
  // Binds without copying, so the strings must stay alive until the bindings are cleared below.
  // Parameters count from 1, hence the increment first.
  for (const std::string* v : values) sqlite3_bind_text64(st, ++i, v->data(), v->size(), SQLITE_STATIC, SQLITE_UTF8);
  int rc = sqlite3_step(st);
  // Resetting and clearing come before the error check, so a failed row still leaves the cached
  // statement ready for reuse.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) throw db::DbError::from(db, rc);
}

// Needs an open transaction from the caller. On a uniqueness conflict the later category row
// replaces the earlier one, while for brands and products the row already there stays.
void write_seed(sqlite3* db, db::StatementCache& cache, const Seed& seed) {
  for (const auto& p : seed.parents)
    insert(db, cache,
           "INSERT OR REPLACE INTO catalog_parent_categories (id, name, slug, last_updated_at) VALUES (?, ?, ?, ?)",
           {&p.id, &p.name, &p.slug, &p.last_updated_at});
  for (const auto& s : seed.subcategories)
    insert(db, cache,
           "INSERT OR REPLACE INTO catalog_subcategories (id, parent_category_id, name, slug, last_updated_at) "
           "VALUES (?, ?, ?, ?, ?)",
           {&s.id, &s.parent_category_id, &s.name, &s.slug, &s.last_updated_at});
  for (const auto& b : seed.brands)
    insert(db, cache, "INSERT OR IGNORE INTO catalog_brands (id, name, slug, last_updated_at) VALUES (?, ?, ?, ?)",
           {&b.id, &b.name, &b.slug, &b.last_updated_at});
  for (const auto& p : seed.products) {
    std::string tags = encode_tags(p.tags);
    insert(db, cache,
           "INSERT OR IGNORE INTO catalog_products (id, brand_id, subcategory_id, name, normalized_name, slug, tags, "
           "last_updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           {&p.id, &p.brand_id, &p.subcategory_id, &p.name, &p.normalized_name, &p.slug, &tags, &p.last_updated_at});
  }
  exec(db, "INSERT INTO _catalog_seed_lock (key, seeded_at) VALUES ('catalog_v1', datetime('now'))");
}

}  // namespace

void hydrate_catalog(const std::shared_ptr<db::Pool>& pool, const std::filesystem::path& assets_dir) {
  {
    auto lease = pool->acquire();
    lease->run([](sqlite3* db) {
      exec(db, kCatalogSchema);
      // The seeding asks for foreign keys off on this connection; they are switched on again before
      // the connection serves the pages, whose tables rely on them like on every other connection.
      exec(db, "PRAGMA foreign_keys=OFF");
      exec(db, "PRAGMA foreign_keys=ON");
    });
  }

  std::int64_t seeded = pool->acquire()->run([](sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM _catalog_seed_lock WHERE key = 'catalog_v1'", -1, &st, nullptr);
    if (rc != SQLITE_OK) throw db::DbError::from(db, rc);
    rc = sqlite3_step(st);
    // COUNT(*) yields a row even when it counts nothing, so any other result is an error, thrown
    // only after the statement is finalized.
    std::int64_t count = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) throw db::DbError::from(db, rc);
    return count;
  });
  if (seeded > 0) return;

  Seed seed;
  seed.parents = read_parent_categories_ndjson(assets_dir / "normalized_parent_categories.ndjson");
  seed.subcategories = read_subcategories_ndjson(assets_dir / "normalized_subcategories.ndjson");
  seed.brands = read_brands_ndjson(assets_dir / "normalized_brands.ndjson");
  seed.products = read_products_ndjson(assets_dir / "normalized_products.ndjson");

  auto lease = pool->acquire();
  db::Connection& conn = *lease;
  conn.run([&](sqlite3* db) {
    // Stands outside the try because a failed BEGIN leaves nothing to roll back.
    exec(db, "BEGIN");
    try {
      write_seed(db, conn.statements(), seed);
      exec(db, "COMMIT");
    } catch (...) {
      // Some errors make SQLite roll back by itself, hence the check for a transaction still open.
      // The rollback's own result is ignored so that the first error reaches the caller.
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  });
}

}  // namespace brenvik::catalog
