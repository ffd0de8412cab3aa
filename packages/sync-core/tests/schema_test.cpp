/*
 * Runs ensure_sync_schema on throwaway databases and reads the outcome back from SQLite's own
 * catalogue. The column helper joins result rows with a bar, so the expected strings pin row order
 * as well as content. The cases cover an empty database, an outbox with fewer columns, the
 * uniqueness of keys and a failure part-way; a second run must change nothing.
 */
#include "brenvik/sync_core/schema.h"

#include <gtest/gtest.h>

#include "brenvik/sync_core/error.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

// Gives one "name type notnull default" entry per column, in table order. The ifnull matters
// because joining a NULL default would make the whole entry NULL.
std::string outbox_columns(TestDb& db) {
  return db.column("SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, '-') "
                   "FROM pragma_table_info('sync_outbox') ORDER BY cid");
}

TEST(SyncSchema, NewDatabaseGetsEveryTableAndIndexWithTurnIdLast) {
  TestDb db;
  ensure_sync_schema(db.db);
  // Ordering by rowid gives the order of creation. The name patterns leave out SQLite's own
  // sqlite_ entries.
  EXPECT_EQ(db.column("SELECT name FROM sqlite_master WHERE name LIKE 'sync%' OR name LIKE 'idx%' ORDER BY rowid"),
            "sync_outbox|idx_sync_outbox_shop_status_id|idx_sync_outbox_shop_row|idx_sync_outbox_row_status|"
            "sync_turns|sync_rejects|sync_meta");
  EXPECT_EQ(db.column("SELECT name FROM pragma_table_info('sync_outbox') ORDER BY cid"),
            "id|shop_id|table_name|operation|row_id|payload|known_updated_at|base|status|attempt_count|issue_type|"
            "last_error|server_row|conflict_fields|created_at|updated_at|turn_id");
  EXPECT_EQ(db.column("SELECT group_concat(name) FROM pragma_index_info('idx_sync_outbox_row_status')"),
            "table_name,row_id,status");

  std::string before = db.column("SELECT sql FROM sqlite_master ORDER BY rowid");
  ensure_sync_schema(db.db);
  EXPECT_EQ(db.column("SELECT sql FROM sqlite_master ORDER BY rowid"), before);

  // New rows start pending, with the engine's timestamp form.
  db.exec("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES ('s','t','upsert','r','{}')");
  EXPECT_EQ(db.column("SELECT status || ' ' || attempt_count FROM sync_outbox"), "pending 0");
  // Each underscore matches any single character, so this checks the 24-character shape and its
  // separators, not the digits.
  EXPECT_EQ(db.column("SELECT created_at LIKE '____-__-__T__:__:__.___Z' FROM sync_outbox"), "1");
}

TEST(SyncSchema, OldOutboxGainsTheAddedColumnsInOrderAndKeepsItsRows) {
  TestDb db;
  // This table lacks base, conflict_fields and turn_id. They are added after updated_at, whereas a
  // new table has base right after known_updated_at, so statements must name columns instead of
  // relying on their position.
  db.exec(R"(CREATE TABLE sync_outbox (
    id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id TEXT NOT NULL, table_name TEXT NOT NULL,
    operation TEXT NOT NULL, row_id TEXT NOT NULL, payload TEXT NOT NULL, known_updated_at TEXT,
    status TEXT NOT NULL DEFAULT 'pending', attempt_count INTEGER NOT NULL DEFAULT 0, issue_type TEXT,
    last_error TEXT, server_row TEXT, created_at TEXT NOT NULL DEFAULT 'c', updated_at TEXT NOT NULL DEFAULT 'u');
    INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES ('s1', 'products', 'upsert', 'p1', '{"a":1}');)");
  ensure_sync_schema(db.db);
  std::string cols = outbox_columns(db);
  EXPECT_NE(cols.find("updated_at TEXT 1 'u'|base TEXT 0 -|conflict_fields TEXT 0 -|turn_id TEXT 0 -"),
            std::string::npos)
      << cols;
  EXPECT_EQ(db.column("SELECT shop_id || payload || ifnull(base, 'N') || ifnull(conflict_fields, 'N') || "
                      "ifnull(turn_id, 'N') FROM sync_outbox"),
            "s1{\"a\":1}NNN");
  ensure_sync_schema(db.db);
  EXPECT_EQ(outbox_columns(db), cols);
}

TEST(SyncSchema, KeysOfRejectsAndMetaAreAsDeclared) {
  TestDb db;
  ensure_sync_schema(db.db);
  db.exec("INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('t', 'r', 'e', '{}')");
  // Only the error text differs, so the table and row id alone form the key: a row can have one
  // reject at a time.
  EXPECT_THROW(db.exec("INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('t', 'r', 'e2', '{}')"),
               std::runtime_error);
  // The same key may exist once per shop; a second value for s1 and k is refused.
  db.exec("INSERT INTO sync_meta VALUES ('s1', 'k', 'v'), ('s2', 'k', 'v')");
  EXPECT_THROW(db.exec("INSERT INTO sync_meta VALUES ('s1', 'k', 'w')"), std::runtime_error);
}

TEST(SyncSchema, FailureIsADbError) {
  TestDb db;
  // A view holding the outbox's name lets the run get as far as the first index, which SQLite
  // refuses to build on a view. The view itself is the single entry counted at the end.
  db.exec("CREATE VIEW sync_outbox AS SELECT 1 AS id");
  try {
    ensure_sync_schema(db.db);
    // Without this, a call that returned normally would skip the checks in the handler.
    FAIL();
  } catch (const SyncError& e) {
    EXPECT_EQ(e.kind(), SyncError::Kind::Db);
    EXPECT_EQ(std::string(e.what()), "db: views may not be indexed");
  }
  // The statements after the failing one never ran.
  EXPECT_EQ(db.column("SELECT count(*) FROM sqlite_master WHERE name LIKE 'sync_%'"), "1");
}

}  // namespace
}  // namespace brenvik::sync
