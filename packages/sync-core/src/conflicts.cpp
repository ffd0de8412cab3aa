/*
 * Lists the outbox entries that are in conflict and settles them in one of two ways. Keeping the
 * local change sets the entry back to pending and writes its edits onto the local row. Taking the
 * server's row deletes the entry and writes that row, with edits still pending for it laid on top.
 * Either way the outbox and the table are written in one transaction, so they change together or
 * not at all.
 */
#include "brenvik/sync_core/conflicts.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "brenvik/logging/log.h"
#include "pool_run.h"
#include "sqlite_stmt.h"
#include "stored_json.h"

namespace brenvik::sync {
namespace {

constexpr std::string_view kTarget = "brenvik_sync_core::conflicts";

constexpr std::string_view kConflictQuery =
    "SELECT id, table_name, operation, row_id, payload, base, server_row, conflict_fields, updated_at FROM sync_outbox "
    "WHERE shop_id = ? AND status = 'conflict'";

// Found by name, so decoding does not depend on the column order of the SELECT.
int column_index(sqlite3_stmt* stmt, const char* name) {
  for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i)
    if (std::strcmp(sqlite3_column_name(stmt, i), name) == 0) return i;
  throw SyncError::db(std::string("no column found for name: ") + name);
}

std::string text_column(sqlite3_stmt* stmt, const char* name) {
  int i = column_index(stmt, name);
  // The stored type has to be tested before sqlite3_column_text, which would turn a number into
  // text.
  if (sqlite3_column_type(stmt, i) != SQLITE_TEXT)
    throw SyncError::db(std::string("error occurred while decoding column \"") + name + "\": not a text");
  // Copied by byte count, so embedded NULs survive, and the copy outlives the next step, which
  // invalidates SQLite's buffer.
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
}

std::optional<std::string> optional_text_column(sqlite3_stmt* stmt, const char* name) {
  int i = column_index(stmt, name);
  if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return std::nullopt;
  return text_column(stmt, name);
}

// Generic values come out with their keys in ascending order whichever JSON flavour carries them.
nlohmann::ordered_json ordered(const nlohmann::json& value) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  return nlohmann::ordered_json::parse(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Runs a statement that writes the kept row: true when it changed a row, false when the table's
// constraints refused it (a value another row has taken meanwhile, say), which undoes the statement
// alone and leaves the row as it stood.
bool write_unless_refused(sqlite3* db, detail::Stmt& stmt, const std::string& table, const std::string& row_id) {
  const int rc = sqlite3_step(stmt.raw());
  if (rc == SQLITE_DONE) return sqlite3_changes(db) > 0;
  // Extended result codes hold the primary code in their low byte: 2067, a unique violation, masks
  // to 19, which is SQLITE_CONSTRAINT.
  if ((rc & 0xff) != SQLITE_CONSTRAINT) detail::throw_db(db);
  log::warn(kTarget, "sync: kept change of " + table + " row " + row_id + " left off the local row \u2014 " +
                         sqlite3_errmsg(db));
  return false;
}

// Runs inside the caller's transaction, after the entry was set back to pending. Returns true when
// the local row changed; a row id that is not in the pending map leaves the table alone.
bool write_kept_row(sqlite3* db, const ConflictRow& conflict, const TableColumns& columns) {
  const std::string table = detail::quoted(conflict.table_name);
  auto pending = load_pending_rows_for_table(db, conflict.table_name);
  auto entry = pending.find(conflict.row_id);
  if (entry == pending.end()) return false;
  if (std::holds_alternative<PendingDelete>(entry->second)) {
    detail::Stmt del(db, "DELETE FROM " + table + " WHERE \"id\" = ?");
    del.bind(1, conflict.row_id);
    return write_unless_refused(db, del, conflict.table_name, conflict.row_id);
  }
  const auto& edits = std::get<std::vector<nlohmann::json>>(entry->second);

  // The edits are bound over an empty object, not over the server's row, so the UPDATE below does
  // not carry server values into a row that is still here.
  const auto changes = bind_row_values(nlohmann::json::object(), edits);
  std::vector<std::string> set;
  for (const auto& c : row_columns(changes, columns))
    if (column_is_updatable(c)) set.push_back(c);
  detail::Stmt present(db, "SELECT 1 FROM " + table + " WHERE \"id\" = ?");
  present.bind(1, conflict.row_id);
  const bool here = present.step();
  present.reset();
  if (here) {
    // With no column to set, the SQL would have an empty SET list, which is a syntax error.
    if (set.empty()) return false;
    std::string sql = "UPDATE " + table + " SET ";
    for (std::size_t i = 0; i < set.size(); ++i) sql += (i ? ", " : "") + detail::quoted(set[i]) + " = ?";
    detail::Stmt up(db, sql + " WHERE \"id\" = ?");
    // SQLite numbers parameters from 1. The loop leaves `index` one past the last column, the slot
    // of the id: two columns take 1 and 2, the id takes 3.
    int index = 1;
    for (const auto& c : set) bind_json_value(up.raw(), index++, changes[c]);
    up.bind(index, conflict.row_id);
    return write_unless_refused(db, up, conflict.table_name, conflict.row_id);
  }

  // Gone from the till while the change waited: the server's row as the conflict showed it, with the
  // kept edits over it.
  nlohmann::json under = {{"id", conflict.row_id}};
  // A server row that is absent, is not an object or carries another id is passed over. The base
  // then stays the bare id, so the edits are not mixed with another row's values.
  if (auto server = parse_json_text_column(conflict.server_row); server && server->is_object()) {
    auto sid = server->find("id");
    if (sid != server->end() && sid->is_string() && sid->get<std::string>() == conflict.row_id) under = std::move(*server);
  }
  auto row = bind_row_values(under, edits);
  auto cols = row_columns(row, columns);
  // The SQL and the binding loop must use the same `cols`, since values are matched to
  // placeholders by position alone.
  detail::Stmt ins(db, build_upsert_sql(conflict.table_name, cols, columns.has_sync_seq, columns.has_updated_at, false, false));
  int index = 1;
  for (const auto& c : cols) bind_json_value(ins.raw(), index++, row[c]);
  return write_unless_refused(db, ins, conflict.table_name, conflict.row_id);
}

}  // namespace

// The statement must be standing on a row. NULL is accepted for `base`, `server_row` and
// `conflict_fields`; in the other columns it throws.
ConflictRow decode_conflict_row(sqlite3_stmt* stmt) {
  ConflictRow r;
  int id = column_index(stmt, "id");
  if (sqlite3_column_type(stmt, id) != SQLITE_INTEGER)
    throw SyncError::db("error occurred while decoding column \"id\": not an integer");
  r.id = sqlite3_column_int64(stmt, id);
  r.table_name = text_column(stmt, "table_name");
  r.operation = text_column(stmt, "operation");
  r.row_id = text_column(stmt, "row_id");
  r.payload = text_column(stmt, "payload");
  r.base = optional_text_column(stmt, "base");
  r.server_row = optional_text_column(stmt, "server_row");
  r.conflict_fields = optional_text_column(stmt, "conflict_fields");
  r.updated_at = text_column(stmt, "updated_at");
  return r;
}

std::optional<nlohmann::json> parse_json_text_column(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return detail::read_stored_json(*text);
}

std::vector<ConflictRow> load_conflicts(sqlite3* db, std::string_view shop_id) {
  detail::Stmt q(db, std::string(kConflictQuery) + " ORDER BY id ASC");
  q.bind(1, shop_id);
  std::vector<ConflictRow> out;
  while (q.step()) out.push_back(decode_conflict_row(q.raw()));
  return out;
}

std::optional<ConflictRow> load_conflict(sqlite3* db, std::string_view shop_id, std::int64_t id) {
  // The shop filter stays in force, so an id that belongs to another shop is simply not found.
  detail::Stmt q(db, std::string(kConflictQuery) + " AND id = ?");
  q.bind(1, shop_id).bind(2, id);
  if (!q.step()) return std::nullopt;
  return decode_conflict_row(q.raw());
}

nlohmann::ordered_json conflict_entry(const ConflictRow& row) {
  auto mine = parse_json_text_column(row.payload);
  auto base = parse_json_text_column(row.base);
  auto server = parse_json_text_column(row.server_row);
  auto fields = nlohmann::ordered_json::array();
  // Used only when it is an array made up of strings; otherwise the list stays empty, so
  // `["price", 3]` comes out as `[]`.
  if (auto parsed = parse_json_text_column(row.conflict_fields); parsed && parsed->is_array()) {
    bool all_strings = std::all_of(parsed->begin(), parsed->end(), [](const auto& v) { return v.is_string(); });
    if (all_strings) fields = ordered(*parsed);
  }
  nlohmann::ordered_json e = nlohmann::ordered_json::object();
  e["id"] = row.id;
  e["table"] = row.table_name;
  e["operation"] = row.operation;
  e["rowId"] = row.row_id;
  // A payload that yields no value becomes an empty object, while `base` and `server` become null,
  // so a missing server row can be told from an empty one.
  e["mine"] = mine ? ordered(*mine) : nlohmann::ordered_json::object();
  e["base"] = base ? ordered(*base) : nlohmann::ordered_json();
  e["server"] = server ? ordered(*server) : nlohmann::ordered_json();
  e["fields"] = std::move(fields);
  e["updatedAt"] = row.updated_at;
  return e;
}

nlohmann::ordered_json list_conflicts(db::Pool& pool, std::string_view shop_id) {
  // The connection serves the query alone; the JSON is parsed after it has been handed back.
  auto rows = with_connection(pool, [&](sqlite3* db) { return load_conflicts(db, shop_id); });
  auto out = nlohmann::ordered_json::array();
  for (const auto& r : rows) out.push_back(conflict_entry(r));
  return out;
}

// Returns an empty result when the shop has no such conflict. `changed` tells that the entry went
// back to pending, `written` names the table only if the local row changed too. A write refused by
// a constraint still commits the entry.
KeptChange keep_local_change(sqlite3* db, ColumnCache& cache, std::string_view shop_id, std::int64_t id) {
  detail::Transaction tx(db);
  // Loaded before the UPDATE, which clears `server_row`; write_kept_row may still need it to
  // rebuild a row that is gone.
  auto conflict = load_conflict(db, shop_id, id);
  if (!conflict) return {};
  detail::Stmt q(db,
                 "UPDATE sync_outbox SET status = 'pending', issue_type = NULL, server_row = NULL, conflict_fields = NULL, "
                 "known_updated_at = NULL, base = CASE WHEN base IS NULL THEN NULL ELSE '{}' END, "
                 "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ? AND shop_id = ? AND status = 'conflict'");
  q.bind(1, id).bind(2, shop_id).run();
  KeptChange out;
  // Read at once, because later writes on this connection would replace the count.
  out.changed = sqlite3_changes(db) > 0;
  if (out.changed)
    if (auto columns = discover_columns(db, cache, conflict->table_name))
      if (write_kept_row(db, *conflict, *columns)) out.written = conflict->table_name;
  tx.commit();
  return out;
}

// Returns the table's name only when the local row was written. An empty result can also mean that
// the entry was deleted with no usable server row to put in place.
std::optional<std::string> take_server_row(db::Pool& pool, ColumnCache& cache, std::string_view shop_id,
                                           std::int64_t id) {
  auto conflict = with_connection(pool, [&](sqlite3* db) { return load_conflict(db, shop_id, id); });
  if (!conflict) return std::nullopt;
  auto columns = with_connection(pool, [&](sqlite3* db) { return discover_columns(db, cache, conflict->table_name); });
  auto server = parse_json_text_column(conflict->server_row);
  if (server && !server->is_object()) server.reset();
  return with_connection(pool, [&](sqlite3* db) -> std::optional<std::string> {
    detail::Transaction tx(db);
    // The entry was loaded in an earlier call and may have been settled since. The status test
    // then matches nothing, `deleted` is false and the table is left alone.
    detail::Stmt del(db, "DELETE FROM sync_outbox WHERE id = ? AND status = 'conflict'");
    del.bind(1, id).run();
    const bool deleted = sqlite3_changes(db) > 0;
    bool written = false;
    const nlohmann::json* server_id = nullptr;
    if (server) {
      auto it = server->find("id");
      if (it != server->end() && it->is_string()) server_id = &*it;
    }
    if (deleted && columns && server_id) {
      const std::string row_id = server_id->get<std::string>();
      // Read after the delete, so the settled entry's edits no longer count, while edits from
      // other entries for the same row do.
      auto pending = load_pending_rows_for_table(db, conflict->table_name);
      auto entry = pending.find(row_id);
      // A row that still waits to be deleted is not written, as that would bring it back locally.
      if (entry == pending.end() || !std::holds_alternative<PendingDelete>(entry->second)) {
        // Gives both arms of the conditional below an lvalue, so the edits are referenced and not
        // copied.
        static const std::vector<nlohmann::json> kNoEdits;
        const auto& edits =
            entry == pending.end() ? kNoEdits : std::get<std::vector<nlohmann::json>>(entry->second);
        auto row = bind_row_values(*server, edits);
        auto cols = row_columns(row, *columns);
        detail::Stmt up(db, build_upsert_sql(conflict->table_name, cols, columns->has_sync_seq, columns->has_updated_at,
                                             false, false));
        int index = 1;
        for (const auto& c : cols) bind_json_value(up.raw(), index++, row[c]);
        // Unlike the kept change, this write does not go through write_unless_refused, so a
        // constraint error is not turned into a plain false here.
        up.run();
        written = sqlite3_changes(db) > 0;
      }
    }
    tx.commit();
    if (written) return conflict->table_name;
    return std::nullopt;
  });
}

}  // namespace brenvik::sync
