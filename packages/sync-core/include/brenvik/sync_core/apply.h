// Writing server rows into the shop's local tables: column discovery and its cache, the guarded
// upsert, the pending-edit overlay, change events, and the rows the local schema refused (parked in
// sync_rejects and replayed at the next actor start).
//
// Thread rule: the sqlite3* functions run inside a job of the connection they are given (usually in
// the caller's open transaction); only the shop's actor calls them. The column cache may be shared by
// any threads: its lock is held only for one lookup or insert, never while the database is asked.
// Failures throw SyncError (db).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "brenvik/sync_core/event.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brenvik::db {
class Pool;
class StatementCache;
}

namespace brenvik::sync {

// What the engine knows of one local table.
struct TableColumns {
  std::set<std::string> names;
  std::set<std::string> defaulted_not_null;  // NOT NULL with a default
  bool has_sync_seq = false;
  bool has_updated_at = false;
  bool operator==(const TableColumns&) const = default;
};

// Usable tables' columns by table name; entries are added or replaced, never removed.
struct ColumnCache {
  std::mutex mutex;
  std::map<std::string, TableColumns> tables;
};

// Tables that server rows never reach, whatever names them: the engine's own (sync_*), SQLite's
// (sqlite_*) and the product catalog's (catalog_*, _catalog_seed_lock). Compared without regard to
// ASCII case, as SQLite resolves table names.
bool is_protected_table(std::string_view table);

// The table's columns, from the cache or from PRAGMA table_info. None (and nothing cached) for a
// name that is not a plain identifier, a protected table, a table that does not exist or one without
// an "id" column.
std::optional<TableColumns> discover_columns(sqlite3* db, ColumnCache& cache, const std::string& table);
// The cached description alone (none when the table was not discovered as usable yet); no database.
std::optional<TableColumns> cached_columns(ColumnCache& cache, const std::string& table);

// A row id's unsent local edits: deleted, or the JSON object payloads of its upserts, oldest first.
struct PendingDelete {};
using PendingEdits = std::variant<PendingDelete, std::vector<nlohmann::json>>;
// With `statements` (the connection's cache) its statement is prepared once for the connection.
std::map<std::string, PendingEdits> load_pending_rows_for_table(sqlite3* db, std::string_view table,
                                                                db::StatementCache* statements = nullptr);

// A copy of `row` with each edit's fields except "id" and "sync_seq" laid over it, in order.
nlohmann::json bind_row_values(const nlohmann::json& row, const std::vector<nlohmann::json>& edits);
// The row's keys (ascending) that are local columns and plain identifiers, leaving out a null for a
// NOT NULL column that has a default.
std::vector<std::string> row_columns(const nlohmann::json& row, const TableColumns& columns);
// False for exactly "id" and "created_at".
bool column_is_updatable(std::string_view column);
// The upsert text; `protection` skips the row while an outbox row for it is pending or syncing,
// `guard` keeps a stored row unless the incoming sync_seq (or updated_at) is greater.
std::string build_upsert_sql(std::string_view table, const std::vector<std::string>& columns, bool has_sync_seq,
                             bool has_updated_at, bool protection, bool guard);
// Binds one JSON value as parameter `index`: null, 1/0 for booleans, int64 when it fits (else a
// real), a string in its normalised timestamp form when it is one, arrays and objects as compact JSON.
// A string is bound without a copy: `value` must outlive the statement's run (or its next binding).
void bind_json_value(sqlite3_stmt* stmt, int index, const nlohmann::json& value);

// Writes server rows of one table. Rows without a string "id" or with an unsent local deletion are
// skipped; rows with unsent local edits are written with those edits laid over them; rows refused by
// a UNIQUE, PRIMARY KEY, FOREIGN KEY, NOT NULL or CHECK constraint are parked in sync_rejects and the
// batch goes on. Gives the number of rows written. Any other failure throws and leaves the earlier
// statements on `db`: run it inside a transaction that is then not committed. The transaction is also
// what keeps rows with unsent edits out: the outbox is read once, before the first row is written.
// With `statements` (the connection's cache) each row layout's statement is prepared once for the
// connection, not once per call.
std::int64_t apply_rows(sqlite3* db, std::string_view table, const std::vector<nlohmann::json>& rows,
                        const TableColumns& columns, db::StatementCache* statements = nullptr);

// The same for rows given as the text of one JSON array of row objects (a download page's "rows"),
// read strictly (a key given twice, nesting past the reader's limit, invalid UTF-8 and overflowing
// numbers are refused) and bound as they are read, without a tree per row: a value that is itself an
// array or object is stored as its compact JSON text with its keys in order, as a tree writes it. An
// element that is not an object is skipped. Text the reader refuses throws SyncError (decode) with the
// reader's text; rows written before it stay on `db`, so the caller's transaction is not committed.
std::int64_t apply_rows_text(sqlite3* db, std::string_view table, std::string_view rows, const TableColumns& columns,
                             db::StatementCache* statements = nullptr);

// One change event on its table (whose columns the caller found usable): "DELETE" removes the row
// named by the string "id" of `row`, else of `old_row`; any other kind writes `row` with apply_rows.
// True when a row changed.
bool apply_event(sqlite3* db, const TableColumns& columns, const SyncEvent& event);

// The change events of one batch, applied in order inside the caller's transaction as apply_event
// does, with each table's unsent local edits read once (on the table's first event) and the
// statements kept in `statements` (the connection's cache; may be null) across events and batches.
// One thread, inside the connection's job; it lives no longer than the transaction.
class EventBatch {
 public:
  EventBatch(sqlite3* db, db::StatementCache* statements);
  ~EventBatch();
  EventBatch(const EventBatch&) = delete;
  EventBatch& operator=(const EventBatch&) = delete;
  // True when a row changed.
  bool apply(const TableColumns& columns, const SyncEvent& event);

 private:
  struct Tables;
  sqlite3* db_;
  db::StatementCache* statements_;
  std::unique_ptr<Tables> tables_;
};

// Tries the parked rows again, one transaction per table; rows refused again stay parked, rows of
// tables no longer usable are dropped.
void replay_rejects(db::Pool& pool, ColumnCache& cache);

// The parked rows of one table tried again within the caller's transaction, as replay_rejects does
// for each table. Gives the number of rows parked before and the number still parked.
std::pair<std::int64_t, std::int64_t> replay_table_rejects(sqlite3* db, const std::string& table,
                                                           const std::optional<TableColumns>& columns);

}  // namespace brenvik::sync
