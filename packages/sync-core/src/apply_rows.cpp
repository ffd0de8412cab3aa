/*
 * Turns JSON rows into SQLite upserts and reads the local edits still waiting in sync_outbox.
 * apply_rows and apply_rows_text check the table name, then hand each row to a RowWriter, the
 * first from parsed JSON and the second straight from text. The other functions are the steps of
 * one write: overlay local edits, choose columns, build the SQL and bind the values.
 */
#include <sqlite3.h>

#include <limits>
#include <optional>

#include "brenvik/db/statement_cache.h"
#include "brenvik/json/cursor.h"
#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/columns.h"
#include "brenvik/sync_core/timestamps.h"
#include "row_writer.h"
#include "sqlite_stmt.h"
#include "stored_json.h"

namespace brenvik::sync {
namespace {

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Maps each row id to its waiting work: a list of edit payloads in outbox order, or PendingDelete.
// ORDER BY id matters because bind_row_values lets later edits win.
std::map<std::string, PendingEdits> load_pending_rows_for_table(sqlite3* db, std::string_view table,
                                                                db::StatementCache* statements) {
  static constexpr std::string_view kSql =
      "SELECT row_id, operation, payload FROM sync_outbox WHERE table_name = ? AND status IN "
      "('pending','syncing') ORDER BY id";
  std::optional<detail::Stmt> own;
  sqlite3_stmt* q = nullptr;
  if (statements) {
    // Errors from the statement cache are turned into SyncError, so callers meet one error type on
    // both paths.
    try {
      q = statements->prepare(db, kSql);
    } catch (const std::exception& e) {
      throw SyncError::db(e.what());
    }
  } else {
    q = own.emplace(db, kSql).raw();
  }
  // A cached statement is left reset, whatever happens here.
  struct Reset {
    // Declared after own, so it is destroyed first and still has a live statement to reset.
    // Clearing the bindings also drops the pointer into table, which was bound without a copy.
    sqlite3_stmt* q;
    ~Reset() {
      sqlite3_reset(q);
      sqlite3_clear_bindings(q);
    }
  } reset{q};
  if (sqlite3_bind_text(q, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC) != SQLITE_OK)
    detail::throw_db(db);
  auto text = [&](int column) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(q, column));
    return std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(q, column)));
  };
  std::map<std::string, PendingEdits> out;
  for (;;) {
    const int rc = sqlite3_step(q);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) detail::throw_db(db);
    auto [it, added] = out.try_emplace(std::string(text(0)), std::vector<nlohmann::json>{});
    // A delete is final: edits queued before it are thrown away and those after it are skipped.
    if (std::holds_alternative<PendingDelete>(it->second)) continue;
    if (text(1) == "delete") {
      it->second = PendingDelete{};
      continue;
    }
    // An unreadable or non-object payload is left out, but the row keeps its entry in the map,
    // perhaps with an empty list.
    auto payload = detail::read_stored_json(text(2));
    if (payload && payload->is_object())
      std::get<std::vector<nlohmann::json>>(it->second).push_back(std::move(*payload));
  }
  return out;
}

// Lays edits over a copy of the row in order, leaving id and sync_seq as the row has them. Row
// {id: "a", qty: 1, sync_seq: 5} with edits {qty: 2} and {qty: 3, sync_seq: 9} becomes {id: "a",
// qty: 3, sync_seq: 5}.
nlohmann::json bind_row_values(const nlohmann::json& row, const std::vector<nlohmann::json>& edits) {
  nlohmann::json out = row;
  for (const auto& edit : edits) {
    if (!edit.is_object()) continue;
    for (auto it = edit.begin(); it != edit.end(); ++it) {
      if (it.key() == "id" || it.key() == "sync_seq") continue;
      out[it.key()] = it.value();
    }
  }
  return out;
}

// Keys unknown to the local table are dropped, so extra fields in a row do no harm. The JSON
// object iterates in sorted key order, so rows with the same usable keys give the same column list
// and hence the same SQL.
std::vector<std::string> row_columns(const nlohmann::json& row, const TableColumns& columns) {
  std::vector<std::string> out;
  for (auto it = row.begin(); it != row.end(); ++it) {
    const std::string& key = it.key();
    if (!columns.names.contains(key) || !is_plain_identifier(key)) continue;
    // Leaving the column out lets an insert take the declared default, where an explicit NULL
    // would break the NOT NULL constraint. On an update the stored value stays.
    if (it.value().is_null() && columns.defaulted_not_null.contains(key)) continue;
    out.push_back(key);
  }
  return out;
}

bool column_is_updatable(std::string_view column) { return column != "id" && column != "created_at"; }

// Placeholders come in a fixed order: one per column, then, with protection, the table name and
// the row id. Protection makes the statement write nothing while the outbox holds a pending or
// syncing entry for that row.
std::string build_upsert_sql(std::string_view table, const std::vector<std::string>& columns, bool has_sync_seq,
                             bool has_updated_at, bool protection, bool guard) {
  const std::string t = detail::quoted(table);
  std::string list, values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) {
      list += ", ";
      values += ", ";
    }
    list += detail::quoted(columns[i]);
    values += "?";
  }
  std::string sql = "INSERT INTO " + t + " (" + list + ")";
  if (protection) {
    sql += " SELECT " + values +
           " WHERE NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE o.table_name = ? AND o.row_id = ? AND o.status IN "
           "('pending','syncing'))";
  } else {
    sql += " VALUES (" + values + ")";
  }
  sql += " ON CONFLICT(\"id\") DO ";
  std::string sets;
  bool has_seq_col = false, has_updated_col = false;
  for (const auto& c : columns) {
    if (c == "sync_seq") has_seq_col = true;
    if (c == "updated_at") has_updated_col = true;
    if (!column_is_updatable(c)) continue;
    if (!sets.empty()) sets += ", ";
    sets += detail::quoted(c) + " = excluded." + detail::quoted(c);
  }
  // With nothing but id and created_at to write, an existing row is left as it is.
  if (sets.empty()) return sql + "NOTHING";
  sql += "UPDATE SET " + sets;
  if (guard) {
    // sync_seq is preferred over updated_at, and each counts only if both the table and this row
    // have it. With neither, the update is unconditional.
    const char* by = has_sync_seq && has_seq_col ? "sync_seq" : has_updated_at && has_updated_col ? "updated_at" : nullptr;
    if (by) {
      const std::string c = detail::quoted(by);
      // The comparison is strict, so receiving the same version twice changes nothing: stored 5
      // and incoming 5 is skipped, incoming 6 is written. A stored NULL gives way to any incoming
      // value.
      sql += " WHERE excluded." + c + " > " + t + "." + c + " OR " + t + "." + c + " IS NULL";
    }
  }
  return sql;
}

void bind_json_value(sqlite3_stmt* stmt, int index, const nlohmann::json& value) {
  int rc = SQLITE_OK;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case nlohmann::json::value_t::boolean:
      rc = sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
      break;
    case nlohmann::json::value_t::number_integer:
      rc = sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
      break;
    // SQLite integers are signed 64-bit. 9223372036854775807 still binds as an integer; one more
    // binds as a double and may lose precision.
    case nlohmann::json::value_t::number_unsigned: {
      auto u = value.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        rc = sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
      else
        rc = sqlite3_bind_double(stmt, index, static_cast<double>(u));
      break;
    }
    case nlohmann::json::value_t::number_float:
      rc = sqlite3_bind_double(stmt, index, value.get<double>());
      break;
    // The normalized text is a local that dies here, so SQLite must copy it. The original string
    // is bound without a copy, so value must stay alive and unchanged until the statement has run.
    case nlohmann::json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      if (auto normal = normalize_timestamp(s))
        rc = sqlite3_bind_text(stmt, index, normal->data(), static_cast<int>(normal->size()), SQLITE_TRANSIENT);
      else
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      break;
    }
    // Arrays and objects are stored as compact JSON text; invalid UTF-8 is replaced, where a
    // strict dump would throw.
    default: {
      auto text = compact(value);
      rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
  }
  if (rc != SQLITE_OK) detail::throw_db(sqlite3_db_handle(stmt));
}

std::int64_t apply_rows(sqlite3* db, std::string_view table, const std::vector<nlohmann::json>& rows,
                        const TableColumns& columns, db::StatementCache* statements) {
  // The callers only pass columns found by discover_columns; this keeps a hand-made description from
  // reaching the engine's or SQLite's own tables all the same.
  if (!is_plain_identifier(table) || is_protected_table(table)) return 0;
  detail::RowWriter writer(db, table, columns, statements);
  std::int64_t written = 0;
  for (const auto& row : rows) written += writer.write(row);
  return written;
}

// Rows are written as the text is read, and expect_end finds trailing text only after the array is
// in. A caller that wants all or nothing must hold a transaction, as download_step does.
std::int64_t apply_rows_text(sqlite3* db, std::string_view table, std::string_view rows, const TableColumns& columns,
                             db::StatementCache* statements) {
  if (!is_plain_identifier(table) || is_protected_table(table)) return 0;
  detail::RowWriter writer(db, table, columns, statements);
  json::Cursor cursor(rows);
  try {
    const std::int64_t written = writer.write_array(cursor);
    cursor.expect_end();
    return written;
  } catch (const json::ParseError& e) {
    throw SyncError::decode(e.what());
  }
}

}  // namespace brenvik::sync
