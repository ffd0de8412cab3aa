#include <sqlite3.h>

#include <limits>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/columns.h"
#include "brenvik/sync_core/timestamps.h"
#include "sqlite_stmt.h"

namespace brenvik::sync {
namespace {

constexpr std::string_view kTarget = "brenvik_sync_core::apply";

bool is_parkable_refusal(int extended) {
  switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_FOREIGNKEY:
    case SQLITE_CONSTRAINT_NOTNULL:
    case SQLITE_CONSTRAINT_CHECK:
      return true;
    default:
      return false;
  }
}

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct Prepared {
  sqlite3_stmt* stmt = nullptr;
  Prepared() = default;
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  ~Prepared() { sqlite3_finalize(stmt); }
};

void park(sqlite3* db, std::string_view table, const std::string& id, const std::string& message,
          const nlohmann::json& row) {
  log::warn(kTarget, "sync: skipped " + std::string(table) + " row " + id + " \u2014 " + message);
  detail::Stmt q(db,
                 "INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES (?, ?, ?, ?) "
                 "ON CONFLICT(table_name, row_id) DO UPDATE SET error = excluded.error, row = excluded.row, "
                 "at = strftime('%Y-%m-%dT%H:%M:%fZ','now')");
  q.bind(1, table).bind(2, id).bind(3, message).bind(4, compact(row)).run();
}

}  // namespace

std::map<std::string, PendingEdits> load_pending_rows_for_table(sqlite3* db, std::string_view table) {
  detail::Stmt q(db,
                 "SELECT row_id, operation, payload FROM sync_outbox WHERE table_name = ? AND status IN "
                 "('pending','syncing') ORDER BY id");
  q.bind(1, table);
  std::map<std::string, PendingEdits> out;
  while (q.step()) {
    auto [it, added] = out.try_emplace(q.text(0), std::vector<nlohmann::json>{});
    if (std::holds_alternative<PendingDelete>(it->second)) continue;
    if (q.text(1) == "delete") {
      it->second = PendingDelete{};
      continue;
    }
    auto payload = nlohmann::json::parse(q.text(2), nullptr, false);
    if (payload.is_object()) std::get<std::vector<nlohmann::json>>(it->second).push_back(std::move(payload));
  }
  return out;
}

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

std::vector<std::string> row_columns(const nlohmann::json& row, const TableColumns& columns) {
  std::vector<std::string> out;
  for (auto it = row.begin(); it != row.end(); ++it) {
    const std::string& key = it.key();
    if (!columns.names.contains(key) || !is_plain_identifier(key)) continue;
    if (it.value().is_null() && columns.defaulted_not_null.contains(key)) continue;
    out.push_back(key);
  }
  return out;
}

bool column_is_updatable(std::string_view column) { return column != "id" && column != "created_at"; }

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
  if (sets.empty()) return sql + "NOTHING";
  sql += "UPDATE SET " + sets;
  if (guard) {
    const char* by = has_sync_seq && has_seq_col ? "sync_seq" : has_updated_at && has_updated_col ? "updated_at" : nullptr;
    if (by) {
      const std::string c = detail::quoted(by);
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
    case nlohmann::json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      if (auto normal = normalize_timestamp(s))
        rc = sqlite3_bind_text(stmt, index, normal->data(), static_cast<int>(normal->size()), SQLITE_TRANSIENT);
      else
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      auto text = compact(value);
      rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
  }
  if (rc != SQLITE_OK) detail::throw_db(sqlite3_db_handle(stmt));
}

std::int64_t apply_rows(sqlite3* db, std::string_view table, const std::vector<nlohmann::json>& rows,
                        const TableColumns& columns) {
  // The callers only pass columns found by discover_columns; this keeps a hand-made description from
  // reaching the engine's or SQLite's own tables all the same.
  if (!is_plain_identifier(table) || is_protected_table(table)) return 0;
  const auto pending = load_pending_rows_for_table(db, table);
  std::map<std::pair<std::vector<std::string>, bool>, Prepared> statements;
  std::int64_t written = 0;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto id_it = row.find("id");
    if (id_it == row.end() || !id_it->is_string()) continue;
    const std::string id = id_it->get<std::string>();
    bool protection = true;
    nlohmann::json overlaid;
    const nlohmann::json* to_write = &row;
    if (auto p = pending.find(id); p != pending.end()) {
      if (std::holds_alternative<PendingDelete>(p->second)) continue;
      overlaid = bind_row_values(row, std::get<std::vector<nlohmann::json>>(p->second));
      to_write = &overlaid;
      protection = false;
    }
    auto cols = row_columns(*to_write, columns);
    auto& prepared = statements[{cols, protection}];
    if (!prepared.stmt) {
      auto sql = build_upsert_sql(table, cols, columns.has_sync_seq, columns.has_updated_at, protection, true);
      if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &prepared.stmt, nullptr) != SQLITE_OK)
        detail::throw_db(db);
    }
    sqlite3_stmt* st = prepared.stmt;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    int index = 1;
    for (const auto& c : cols) bind_json_value(st, index++, (*to_write)[c]);
    if (protection) {
      bind_json_value(st, index++, nlohmann::json(std::string(table)));
      bind_json_value(st, index++, nlohmann::json(id));
    }
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
      written += sqlite3_changes(db);
      continue;
    }
    const int extended = sqlite3_extended_errcode(db);
    std::string message = sqlite3_errmsg(db);
    sqlite3_reset(st);
    if (!is_parkable_refusal(extended)) throw SyncError::db(message);
    park(db, table, id, message, row);
  }
  return written;
}

}  // namespace brenvik::sync
