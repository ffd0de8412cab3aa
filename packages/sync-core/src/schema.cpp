/*
 * Creates the sync tables and indexes in a shop database and brings an older outbox up to the
 * current columns. The CREATE statements are idempotent and run first, in list order; then the
 * columns missing from sync_outbox are added one by one. Running it again on a finished schema
 * changes nothing, and a database failure leaves as SyncError.
 */
#include "brenvik/sync_core/schema.h"

#include <string>

#include "sqlite_stmt.h"

namespace brenvik::sync {
namespace {

// AUTOINCREMENT never hands out an id again after its row is deleted, so ids keep growing in
// insertion order.
constexpr std::string_view kOutbox = R"(CREATE TABLE IF NOT EXISTS sync_outbox (
  id               INTEGER PRIMARY KEY AUTOINCREMENT,
  shop_id          TEXT NOT NULL,
  table_name       TEXT NOT NULL,
  operation        TEXT NOT NULL CHECK (operation IN ('upsert','delete')),
  row_id           TEXT NOT NULL,
  payload          TEXT NOT NULL,
  known_updated_at TEXT,
  base             TEXT,
  status           TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending','syncing','synced','conflict','failed')),
  attempt_count    INTEGER NOT NULL DEFAULT 0,
  issue_type       TEXT,
  last_error       TEXT,
  server_row       TEXT,
  conflict_fields  TEXT,
  created_at       TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  updated_at       TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))
))";

constexpr std::string_view kIndexShopStatus =
    "CREATE INDEX IF NOT EXISTS idx_sync_outbox_shop_status_id ON sync_outbox (shop_id, status, id)";
constexpr std::string_view kIndexShopRow =
    "CREATE INDEX IF NOT EXISTS idx_sync_outbox_shop_row ON sync_outbox (shop_id, table_name, row_id)";
// Has no shop_id in front, so a lookup by table and row alone can use it; the two indexes above
// help only once the shop is given.
constexpr std::string_view kIndexRowStatus =
    "CREATE INDEX IF NOT EXISTS idx_sync_outbox_row_status ON sync_outbox (table_name, row_id, status)";

constexpr std::string_view kTurns = R"(CREATE TABLE IF NOT EXISTS sync_turns (
  id         TEXT PRIMARY KEY,
  seller_id  TEXT NOT NULL,
  started_at TEXT NOT NULL
))";

// The key allows one parked entry for each row of a table, so a second refusal of the same row has
// to replace or update the first.
constexpr std::string_view kRejects = R"(CREATE TABLE IF NOT EXISTS sync_rejects (
  table_name TEXT NOT NULL,
  row_id     TEXT NOT NULL,
  error      TEXT NOT NULL,
  row        TEXT NOT NULL,
  at         TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  PRIMARY KEY (table_name, row_id)
))";

constexpr std::string_view kMeta = R"(CREATE TABLE IF NOT EXISTS sync_meta (
  shop_id TEXT NOT NULL,
  key     TEXT NOT NULL,
  value   TEXT NOT NULL,
  PRIMARY KEY (shop_id, key)
))";

// Columns added to the outbox after its first release, in the order they were added.
constexpr std::string_view kAddedColumns[] = {"base", "conflict_fields", "turn_id"};

}  // namespace

const std::vector<std::string_view>& sync_schema_statements() {
  // The outbox comes before its indexes, which cannot be created without it. Each entry holds a
  // single statement, because the prepare call compiles only the first one in a text.
  static const std::vector<std::string_view> statements = {kOutbox, kIndexShopStatus, kIndexShopRow,
                                                           kIndexRowStatus, kTurns, kRejects, kMeta};
  return statements;
}

void ensure_sync_schema(sqlite3* db) {
  for (auto sql : sync_schema_statements()) detail::exec(db, sql);
  for (auto column : kAddedColumns) {
    // SQLite's ADD COLUMN has no IF NOT EXISTS and fails on a repeated name, so the column is
    // looked up first. On a new database base and conflict_fields are found and only turn_id is
    // added.
    detail::Stmt probe(db, "SELECT COUNT(*) > 0 FROM pragma_table_info('sync_outbox') WHERE name = ?");
    probe.bind(1, column);
    bool exists = probe.step() && probe.int64(0) != 0;
    if (exists) continue;
    // The column is nullable and has no default, so rows already in the outbox read NULL for it.
    detail::exec(db, "ALTER TABLE sync_outbox ADD COLUMN " + std::string(column) + " TEXT");
  }
}

}  // namespace brenvik::sync
