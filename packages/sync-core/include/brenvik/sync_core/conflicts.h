// Outbox rows the server refused as conflicts: reading them for the pages (beside the server's
// version) and resolving one, by keeping the local change or by taking the server's row.
//
// Thread rule: the sqlite3* functions run inside a job of the connection they are given; the pool
// functions borrow their own connections. Listing may run beside the actor; resolving is the actor's.
// Failures throw SyncError (db).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brenvik/sync_core/apply.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brenvik::db {
class Pool;
}

namespace brenvik::sync {

struct ConflictRow {
  std::int64_t id = 0;
  std::string table_name;
  std::string operation;
  std::string row_id;
  std::string payload;
  std::optional<std::string> base;
  std::optional<std::string> server_row;
  std::optional<std::string> conflict_fields;
  std::string updated_at;
};

// Reads a row of the conflict query by column name.
ConflictRow decode_conflict_row(sqlite3_stmt* stmt);
// None for NULL or for text that is not JSON.
std::optional<nlohmann::json> parse_json_text_column(const std::optional<std::string>& text);

// The shop's conflict rows, ascending id.
std::vector<ConflictRow> load_conflicts(sqlite3* db, std::string_view shop_id);
// One of them, when `id` is a conflict row of the shop.
std::optional<ConflictRow> load_conflict(sqlite3* db, std::string_view shop_id, std::int64_t id);

// The entry the pages see: id, table, operation, rowId, mine, base, server, fields, updatedAt (in
// this order); bad JSON reads as {} (mine), null (base, server) or [] (fields).
nlohmann::ordered_json conflict_entry(const ConflictRow& row);
// Every conflict of the shop as entries, ascending id.
nlohmann::ordered_json list_conflicts(db::Pool& pool, std::string_view shop_id);

// Keeping the local change, in one transaction: the row goes back to 'pending' as a fresh change (no
// known server version, a present base becomes {}), and the local row shows the kept change at once.
// Server rows are laid under unsent edits only while those are pending, so while the change waited as
// a conflict the local row may have taken the server's values (or been removed, or come back): it gets
// its unsent edits, the kept one among them, laid over it, over the conflict's server row when the
// local row is gone, or it is removed when the last of them deletes it. A row the table's constraints
// refuse is left as it stands (the change is sent all the same). Nothing is written for a table
// without usable columns.
struct KeptChange {
  bool changed = false;                // a conflict row of the shop went back to 'pending'
  std::optional<std::string> written;  // the table whose local row was written
};
KeptChange keep_local_change(sqlite3* db, ColumnCache& cache, std::string_view shop_id, std::int64_t id);
// Taking the server's row: in one transaction the conflict row is deleted and its server row, when it
// is an object with a string "id" for a usable table, is written over the local row (unsent edits of
// the same row still laid over it; an unsent local delete still skips it). Gives the table written.
std::optional<std::string> take_server_row(db::Pool& pool, ColumnCache& cache, std::string_view shop_id,
                                           std::int64_t id);

}  // namespace brenvik::sync
