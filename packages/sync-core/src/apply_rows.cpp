#include <sqlite3.h>

#include <limits>

#include "brenvik/db/statement_cache.h"
#include "brenvik/logging/log.h"
#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/columns.h"
#include "brenvik/sync_core/timestamps.h"
#include "sqlite_stmt.h"
#include "stored_json.h"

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
    auto payload = detail::read_stored_json(q.text(2));
    if (payload && payload->is_object())
      std::get<std::vector<nlohmann::json>>(it->second).push_back(std::move(*payload));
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
        rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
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

namespace {

// The local columns in name order, which is also the order of a row's keys, with what the walk over a
// row needs to know of each.
struct ColumnIndex {
  std::vector<const std::string*> names;
  std::vector<char> usable;     // a plain identifier
  std::vector<char> defaulted;  // NOT NULL with a default: a null is left out
  explicit ColumnIndex(const TableColumns& columns) {
    for (const auto& name : columns.names) {
      names.push_back(&name);
      usable.push_back(is_plain_identifier(name));
      defaulted.push_back(columns.defaulted_not_null.contains(name));
    }
  }
  // The row's columns (`row_columns`) as indexes into `names`, and their values, without copying.
  void walk(const nlohmann::json& row, std::vector<std::uint32_t>& layout,
            std::vector<const nlohmann::json*>& values) const {
    layout.clear();
    values.clear();
    const auto& object = row.get_ref<const nlohmann::json::object_t&>();
    auto it = object.begin();
    std::size_t i = 0;
    while (it != object.end() && i < names.size()) {
      const int order = it->first.compare(*names[i]);
      if (order < 0) {
        ++it;
      } else if (order > 0) {
        ++i;
      } else {
        if (usable[i] && !(defaulted[i] && it->second.is_null())) {
          layout.push_back(static_cast<std::uint32_t>(i));
          values.push_back(&it->second);
        }
        ++it;
        ++i;
      }
    }
  }
};

// The upsert of each layout met in one call: taken from the connection's statement cache when there is
// one (so later pages reuse it), else prepared for this call alone.
class Upserts {
 public:
  Upserts(sqlite3* db, std::string_view table, const TableColumns& columns, const ColumnIndex& index,
          db::StatementCache* cache)
      : db_(db), table_(table), columns_(columns), index_(index), cache_(cache) {}
  ~Upserts() {
    for (auto& e : entries_)
      if (!cache_) sqlite3_finalize(e.stmt);
  }
  Upserts(const Upserts&) = delete;
  Upserts& operator=(const Upserts&) = delete;

  sqlite3_stmt* get(const std::vector<std::uint32_t>& layout) {
    if (last_ < entries_.size() && entries_[last_].layout == layout) return entries_[last_].stmt;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].layout == layout) return entries_[last_ = i].stmt;
    std::vector<std::string> names;
    names.reserve(layout.size());
    for (auto i : layout) names.push_back(*index_.names[i]);
    const auto sql = build_upsert_sql(table_, names, columns_.has_sync_seq, columns_.has_updated_at, false, true);
    sqlite3_stmt* stmt = cache_ ? cache_->find(sql) : nullptr;
    if (!stmt) {
      if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        detail::throw_db(db_);
      }
      if (cache_) {
        // An insert may evict (and finalize) any other cached statement: forget the ones held here.
        entries_.clear();
        cache_->insert(sql, stmt);
      }
    }
    entries_.push_back({layout, stmt});
    last_ = entries_.size() - 1;
    return stmt;
  }

 private:
  struct Entry {
    std::vector<std::uint32_t> layout;
    sqlite3_stmt* stmt;
  };
  sqlite3* db_;
  std::string_view table_;
  const TableColumns& columns_;
  const ColumnIndex& index_;
  db::StatementCache* cache_;
  std::vector<Entry> entries_;
  std::size_t last_ = 0;
};

}  // namespace

std::int64_t apply_rows(sqlite3* db, std::string_view table, const std::vector<nlohmann::json>& rows,
                        const TableColumns& columns, db::StatementCache* statements) {
  // The callers only pass columns found by discover_columns; this keeps a hand-made description from
  // reaching the engine's or SQLite's own tables all the same.
  if (!is_plain_identifier(table) || is_protected_table(table)) return 0;
  // Read inside the caller's transaction: no other connection can add an outbox row between this read
  // and the commit without failing this transaction's first write, so skipping by this map is the
  // same as asking sync_outbox again for every row.
  const auto pending = load_pending_rows_for_table(db, table);
  const ColumnIndex index(columns);
  Upserts upserts(db, table, columns, index, statements);
  std::vector<std::uint32_t> layout;
  std::vector<const nlohmann::json*> values;
  std::int64_t written = 0;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto id_it = row.find("id");
    if (id_it == row.end() || !id_it->is_string()) continue;
    const auto& id = id_it->get_ref<const std::string&>();
    nlohmann::json overlaid;
    const nlohmann::json* to_write = &row;
    if (!pending.empty()) {
      if (auto p = pending.find(id); p != pending.end()) {
        if (std::holds_alternative<PendingDelete>(p->second)) continue;
        overlaid = bind_row_values(row, std::get<std::vector<nlohmann::json>>(p->second));
        to_write = &overlaid;
      }
    }
    index.walk(*to_write, layout, values);
    sqlite3_stmt* st = upserts.get(layout);
    int param = 1;
    for (const auto* v : values) bind_json_value(st, param++, *v);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
      written += sqlite3_changes(db);
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      continue;
    }
    const int extended = sqlite3_extended_errcode(db);
    std::string message = sqlite3_errmsg(db);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!is_parkable_refusal(extended)) throw SyncError::db(message);
    park(db, table, id, message, row);
  }
  return written;
}

}  // namespace brenvik::sync
