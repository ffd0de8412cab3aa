#include <sqlite3.h>

#include <cmath>
#include <map>
#include <memory>

#include "brenvik/db/error.h"
#include "brenvik/db/statement_cache.h"
#include "brenvik/sync_host/sql_ops.h"
#include "brenvik/sync_host/text.h"

namespace brenvik::sync_host {
namespace {

bool only_space(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v') return false;
  return true;
}

void bind(sqlite3_stmt* st, int index, const SqlValue& value) {
  int rc = std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) return sqlite3_bind_null(st, index);
        else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(st, index, v);
        else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(st, index, v);
        else return sqlite3_bind_text64(st, index, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
      },
      value);
  if (rc != SQLITE_OK) throw db::DbError::from(sqlite3_db_handle(st), rc);
}

// Binds the statement's parameters from `args` starting at `pos` (those past the end stay NULL),
// steps it to its end handing each row to `on_row`, and leaves it reset with its bindings cleared
// (statements from the cache are reused). Returns the position after its parameters.
template <class OnRow>
std::size_t bind_and_step(sqlite3_stmt* st, const std::vector<SqlValue>& args, std::size_t pos, OnRow& on_row) {
  struct Reset {
    sqlite3_stmt* st;
    ~Reset() {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  } reset{st};
  int count = sqlite3_bind_parameter_count(st);
  for (int k = 1; k <= count; ++k) {
    std::size_t at = pos + static_cast<std::size_t>(k - 1);
    if (at < args.size()) bind(st, k, args[at]);
  }
  for (;;) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      on_row(st);
    } else if (rc == SQLITE_DONE) {
      break;
    } else {
      throw db::DbError::from(sqlite3_db_handle(st), rc);
    }
  }
  return pos + static_cast<std::size_t>(count);
}

// Runs every statement of `sql` in turn. `on_statement(st, run)` is called with each prepared
// statement and a function that binds and steps it.
template <class OnStatement>
void for_each_statement(sqlite3* db, db::StatementCache* cache, std::string_view sql,
                        const std::vector<SqlValue>& args, OnStatement on_statement) {
  std::size_t pos = 0;
  if (cache) {
    if (sqlite3_stmt* st = cache->find(sql)) {
      on_statement(st, pos);
      return;
    }
  }
  const char* p = sql.data();
  const char* end = p + sql.size();
  bool first = true;
  while (p < end) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db, p, static_cast<int>(end - p), cache ? SQLITE_PREPARE_PERSISTENT : 0, &st, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(st);
      throw db::DbError::from(db, rc);
    }
    if (!st) {  // only white space or a comment was left
      p = tail;
      continue;
    }
    bool keep = cache && first && only_space(tail, end);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(nullptr, sqlite3_finalize);
    if (keep)
      cache->insert(sql, st);
    else
      owned.reset(st);
    pos = on_statement(st, pos);
    first = false;
    p = tail;
  }
  (void)args;
}

// An object kept as a vector of pairs grows once instead of doubling its way up.
template <class Members>
void reserve_members(Members& members, std::size_t n) {
  if constexpr (requires { members.reserve(n); }) members.reserve(n);
}
void reserve_keys(Json& object, std::size_t n) { reserve_members(object.get_ref<Json::object_t&>(), n); }

}  // namespace

Json column_to_json(sqlite3_stmt* st, int column) {
  switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
      return Json(static_cast<std::int64_t>(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(st, column);
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
      std::string_view view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
      return is_valid_utf8(view) ? Json(std::string(view)) : Json(nullptr);
    }
    default:  // NULL and BLOB
      return Json(nullptr);
  }
}

std::int64_t run_execute(sqlite3* db, db::StatementCache* cache, std::string_view sql,
                         const std::vector<SqlValue>& args) {
  std::int64_t affected = 0;
  auto ignore_row = [](sqlite3_stmt*) {};
  for_each_statement(db, cache, sql, args, [&](sqlite3_stmt* st, std::size_t pos) {
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE through a SELECT or a
    // schema statement; only a statement that changed something may add it. The total counter also
    // counts rows changed by triggers, so it decides whether, not how many.
    auto before = sqlite3_total_changes64(db);
    pos = bind_and_step(st, args, pos, ignore_row);
    if (sqlite3_total_changes64(db) != before) affected += sqlite3_changes64(db);
    return pos;
  });
  return affected;
}

Json run_query(sqlite3* db, db::StatementCache* cache, std::string_view sql, const std::vector<SqlValue>& args) {
  Json rows = Json::array();
  for_each_statement(db, cache, sql, args, [&](sqlite3_stmt* st, std::size_t pos) {
    // The row object's keys: the column names in ascending byte order, a repeated name taking the
    // later column's value. Worked out once per statement, then every row is built in that order.
    int columns = sqlite3_column_count(st);
    std::map<std::string, int> by_name;
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(st, c);
      by_name[name ? name : ""] = c;
    }
    std::vector<std::pair<std::string, int>> keys(by_name.begin(), by_name.end());
    auto on_row = [&](sqlite3_stmt* s) {
      Json row = Json::object();
      reserve_keys(row, keys.size());
      for (const auto& [name, c] : keys) row.emplace(name, column_to_json(s, c));
      rows.push_back(std::move(row));
    };
    return bind_and_step(st, args, pos, on_row);
  });
  return rows;
}

void run_transaction(sqlite3* db, db::StatementCache* cache, const std::vector<ExecOp>& ops) {
  run_execute(db, cache, "BEGIN", {});
  auto roll_back = [&] {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  };
  try {
    for (const auto& op : ops) {
      auto rewritten = rewrite_named_params(op.sql, op.params);
      run_execute(db, cache, rewritten.sql, json_values_to_sqlite_args(rewritten.values));
    }
    // A failed COMMIT leaves the transaction open; it is rolled back too, so the connection does
    // not go back to the pool in the middle of a transaction.
    run_execute(db, cache, "COMMIT", {});
  } catch (...) {
    roll_back();
    throw;
  }
}

}  // namespace brenvik::sync_host
