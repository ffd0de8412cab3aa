#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <stdexcept>

#include "brenvik/db/error.h"
#include "brenvik/db/statement_cache.h"
#include "brenvik/sync_host/json_text.h"
#include "brenvik/sync_host/sql_ops.h"
#include "sql_value.h"

namespace brenvik::sync_host {
namespace {

bool only_space(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != '\v') return false;
  return true;
}

// The values of one run: position i of the text takes the value that its i-th placeholder names.
struct Values {
  const std::vector<std::string>& names;
  const Json& params;

  // Null when the position has no placeholder or the name no key: the statement then binds NULL.
  const Json* at(std::size_t i) const {
    if (i >= names.size() || !params.is_object()) return nullptr;
    auto it = params.find(names[i]);
    return it == params.end() ? nullptr : &*it;
  }
};

// Strings are bound in place: the page's JSON outlives the statement's step and reset.
void bind(sqlite3_stmt* st, int index, const Json* value) {
  int rc = !value ? sqlite3_bind_null(st, index)
                  : with_sql_value(*value, [&](auto&& v) -> int {
                      using T = std::decay_t<decltype(v)>;
                      if constexpr (std::is_same_v<T, std::nullptr_t>) return sqlite3_bind_null(st, index);
                      else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(st, index, v);
                      else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(st, index, v);
                      else if constexpr (std::is_same_v<T, std::string_view>)
                        return sqlite3_bind_text64(st, index, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
                      else  // written out for this call only
                        return sqlite3_bind_text64(st, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                    });
  if (rc != SQLITE_OK) throw db::DbError::from(sqlite3_db_handle(st), rc);
}

// Binds the statement's parameters from position `pos` on, steps it to its end handing each row to
// `on_row`, and leaves it reset with its bindings cleared (statements from the cache are reused).
// Returns the position after its parameters.
template <class OnRow>
std::size_t bind_and_step(sqlite3_stmt* st, const Values& values, std::size_t pos, OnRow& on_row) {
  struct Reset {
    sqlite3_stmt* st;
    ~Reset() {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  } reset{st};
  int count = sqlite3_bind_parameter_count(st);
  for (int k = 1; k <= count; ++k) bind(st, k, values.at(pos + static_cast<std::size_t>(k - 1)));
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

// Runs every statement of the rewritten text `sql` in turn. `on_statement(st, pos)` is called with each
// prepared statement and the position of its first parameter and returns the position after it.
template <class OnStatement>
void for_each_statement(sqlite3* db, db::StatementCache* cache, const std::string& sql, OnStatement on_statement) {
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
}

std::int64_t execute(sqlite3* db, db::StatementCache* cache, std::string_view sql, const Json& params) {
  std::int64_t affected = 0;
  auto ignore_row = [](sqlite3_stmt*) {};
  const ParamLayout& layout = cached_param_layout(sql);
  const Values values{layout.names, params};
  for_each_statement(db, cache, layout.sql, [&](sqlite3_stmt* st, std::size_t pos) {
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE through a SELECT or a
    // schema statement; only a statement that changed something may add it. The total counter also
    // counts rows changed by triggers, so it decides whether, not how many.
    auto before = sqlite3_total_changes64(db);
    pos = bind_and_step(st, values, pos, ignore_row);
    if (sqlite3_total_changes64(db) != before) affected += sqlite3_changes64(db);
    return pos;
  });
  return affected;
}

void roll_back_open_transaction(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

template <class Work>
auto in_autocommit(sqlite3* db, Work work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  try {
    result.emplace(work());
  } catch (...) {
    roll_back_open_transaction(db);
    throw;
  }
  if (!sqlite3_get_autocommit(db)) {
    roll_back_open_transaction(db);
    throw std::runtime_error(kTransactionLeftOpen);
  }
  return std::move(*result);
}

// The answer's text, written at a raw end with room made ahead of each value: one size check per
// value instead of one per append. The expected size is only reserved; the text's size grows a step
// at a time, so an answer smaller than expected never clears the memory it leaves unused.
class AnswerText {
 public:
  explicit AnswerText(std::size_t expected) { buf_.reserve(expected); }
  // The end of the text, with at least `need` bytes of room after it.
  char* room(std::size_t need) {
    if (buf_.size() - len_ < need) buf_.resize(len_ + need + kStep);
    return buf_.data() + len_;
  }
  void advance_to(const char* end) { len_ = static_cast<std::size_t>(end - buf_.data()); }
  std::size_t size() const { return len_; }
  std::string take() {
    buf_.resize(len_);
    return std::move(buf_);
  }

 private:
  static constexpr std::size_t kStep = 16 * 1024;
  std::string buf_;
  std::size_t len_ = 0;
};

char* copy(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A row key with its separator (`,"name":`), kept with room for a copy of fixed size: most keys are
// short, and a fixed-size copy is a single move where a sized one is a call.
struct Key {
  static constexpr std::size_t kShort = 16;
  std::string text;
  int column;

  Key(std::string t, int c) : text(std::move(t)), column(c) { text.reserve(kShort); }
  // Writes the key at `p`, which has kShort bytes of room past the key's own length.
  char* write(char* p) const {
    if (text.size() > kShort) return copy(p, text);
    std::memcpy(p, text.data(), kShort);  // the string's capacity holds kShort bytes
    return p + text.size();
  }
  std::size_t room() const { return text.size() + kShort; }
};

// One row's object. Each value is read through its sqlite3_value: the statement's own copy, which
// only this thread touches, so its type is read once and no per-call error bookkeeping is repeated.
void write_row(AnswerText& out, sqlite3_stmt* st, const std::vector<Key>& keys) {
  if (keys.empty()) {
    out.advance_to(copy(out.room(3), "{}"));
    return;
  }
  for (const Key& key : keys) {
    sqlite3_value* v = sqlite3_column_value(st, key.column);
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER:
        out.advance_to(write_json_integer(key.write(out.room(key.room() + kMaxJsonNumberText)), sqlite3_value_int64(v)));
        break;
      case SQLITE_FLOAT:
        out.advance_to(write_json_real(key.write(out.room(key.room() + kMaxJsonNumberText)), sqlite3_value_double(v)));
        break;
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        if (!text) throw std::bad_alloc();  // SQLite could not turn it into UTF-8
        std::string_view view(text, static_cast<std::size_t>(sqlite3_value_bytes(v)));
        char* p = key.write(out.room(key.room() + max_json_string_text(view.size())));
        char* end = write_json_utf8_string(p, view);
        out.advance_to(end ? end : copy(p, "null"));  // text that is not valid UTF-8 reads as null
        break;
      }
      default:  // NULL and BLOB
        out.advance_to(copy(key.write(out.room(key.room() + 4)), "null"));
    }
  }
  out.advance_to(copy(out.room(1), "}"));
}

}  // namespace

std::int64_t run_execute(sqlite3* db, db::StatementCache* cache, std::string_view sql, const Json& params) {
  return in_autocommit(db, [&] { return execute(db, cache, sql, params); });
}

std::string run_query(sqlite3* db, db::StatementCache* cache, std::string_view sql, const Json& params) {
  return in_autocommit(db, [&] {
    const ParamLayout& layout = cached_param_layout(sql);
    // The same text mostly answers about as much as last time: room for that, and a little more, at
    // once.
    AnswerText out(layout.answer_size + layout.answer_size / 8);
    out.advance_to(copy(out.room(1), "["));
    const Values values{layout.names, params};
    for_each_statement(db, cache, layout.sql, [&](sqlite3_stmt* st, std::size_t pos) {
      // The row object's keys: the column names in ascending byte order, a repeated name taking the
      // later column's value. Each key is written out once per statement with its separator.
      int columns = sqlite3_column_count(st);
      std::map<std::string, int> by_name;
      for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(st, c);
        by_name[name ? name : ""] = c;
      }
      std::vector<Key> keys;
      keys.reserve(by_name.size());
      for (const auto& [name, c] : by_name)
        keys.emplace_back((keys.empty() ? "{" : ",") + Json(name).dump(-1, ' ', false, Json::error_handler_t::replace) +
                              ":",
                          c);
      auto on_row = [&](sqlite3_stmt* s) {
        if (out.size() > 1) out.advance_to(copy(out.room(1), ","));
        write_row(out, s, keys);
      };
      return bind_and_step(st, values, pos, on_row);
    });
    out.advance_to(copy(out.room(1), "]"));
    layout.answer_size = out.size();
    return out.take();
  });
}

namespace {

constexpr const char* kTransactionEnded =
    "an op ended the transaction, so every op was rolled back; execute_local_transaction commits its ops "
    "itself";

// While the ops run, SQLite turns a COMMIT among them into a rollback through the commit hook; the
// authorizer cannot refuse it, since a cached statement is not prepared (and so not authorized) again.
class CommitsRefused {
 public:
  explicit CommitsRefused(sqlite3* db) : db_(db) { sqlite3_commit_hook(db_, &CommitsRefused::refuse, &tried_); }
  ~CommitsRefused() { sqlite3_commit_hook(db_, nullptr, nullptr); }
  CommitsRefused(const CommitsRefused&) = delete;
  CommitsRefused& operator=(const CommitsRefused&) = delete;
  bool tried() const { return tried_; }

 private:
  static int refuse(void* tried) {
    *static_cast<bool*>(tried) = true;
    return 1;
  }
  sqlite3* db_;
  bool tried_ = false;
};

void run_ops(sqlite3* db, db::StatementCache* cache, const std::vector<ExecOp>& ops, const Json& no_values) {
  CommitsRefused commits(db);
  for (const auto& op : ops) {
    try {
      execute(db, cache, op.sql, op.params ? *op.params : no_values);
    } catch (...) {
      if (commits.tried()) throw std::runtime_error(kTransactionEnded);
      throw;
    }
    // A ROLLBACK among the ops: what they wrote is gone, and the ops after it would commit one by one.
    if (sqlite3_get_autocommit(db)) throw std::runtime_error(kTransactionEnded);
  }
}

}  // namespace

void run_transaction(sqlite3* db, db::StatementCache* cache, const std::vector<ExecOp>& ops) {
  static const Json kNoValues = Json::object();
  // IMMEDIATE takes the write lock at once, waiting on the busy timeout. A deferred transaction whose
  // first op reads holds a snapshot instead, and its first write is refused outright (not waited out)
  // once the sync engine has committed since.
  execute(db, cache, "BEGIN IMMEDIATE", kNoValues);
  try {
    run_ops(db, cache, ops, kNoValues);
    // A failed COMMIT leaves the transaction open; it is rolled back too, so the connection does
    // not go back to the pool in the middle of a transaction.
    execute(db, cache, "COMMIT", kNoValues);
  } catch (...) {
    roll_back_open_transaction(db);
    throw;
  }
}

}  // namespace brenvik::sync_host
