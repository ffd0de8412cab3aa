// The pages' SQL: named placeholders, value conversion both ways, and running statements.
//
// Pages send SQL with ":name" placeholders and a JSON object of values. A text's parameter layout
// (`scan_named_params`: every placeholder outside literals and comments turned into "?", and the
// names in order) depends on the text alone, so it is worked out once per text and thread and the
// values are bound straight from the page's JSON by name. The run_* functions execute on an open
// connection and must be called on that connection's worker thread (inside Connection::run or a
// lease callback of acquire_async); they throw db::DbError with SQLite's code and message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "brenvik/ipc/responder.h"

struct sqlite3;

namespace brenvik::db {
class StatementCache;
}

namespace brenvik::sync_host {

// The commands' JSON type. Row objects are written in ascending byte order of their keys, and array
// or object values are bound with sorted keys, like every generic JSON value this system writes.
using Json = ipc::Json;

struct ParamLayout {
  std::string sql;                 // the text with every placeholder replaced by "?"
  std::vector<std::string> names;  // one per placeholder occurrence, in text order
  // The length of the last query answer written for this text, to make room for the next at once.
  mutable std::size_t answer_size = 0;
};

// Never fails.
ParamLayout scan_named_params(std::string_view sql);

// The layout of `sql`, kept for the texts of up to 4 KiB that this thread used last (each pooled
// connection has a thread of its own, so no lock is needed). The reference is valid until the next
// call on the same thread.
const ParamLayout& cached_param_layout(std::string_view sql);

struct RewrittenSql {
  std::string sql;
  std::vector<Json> values;  // one per placeholder occurrence, in text order
};

// The layout with each name's value from `params`; a key missing from `params` (or a `params` that
// is not an object) gives null.
RewrittenSql rewrite_named_params(std::string_view sql, const Json& params);

// NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
std::vector<SqlValue> json_values_to_sqlite_args(const std::vector<Json>& values);

// One statement of a transaction, viewing the page's JSON (which must outlive it).
struct ExecOp {
  std::string_view sql;
  const Json* params = nullptr;  // null: no values
};

// The texts of execute_local and query_local run in SQLite's autocommit mode: a text that leaves
// its connection inside a transaction has that transaction rolled back and is refused with
// kTransactionLeftOpen, and one that fails inside a transaction it opened has it rolled back, so a
// pooled connection never carries a transaction to the next command.
inline constexpr const char* kTransactionLeftOpen =
    "a statement left a transaction open, so it was rolled back; transactions go through "
    "execute_local_transaction";

// Runs every statement of `sql`, each "?" bound by position across them to the value its
// placeholder names in `params` (extra ones NULL); returns the rows the statements themselves
// inserted, updated or deleted. `cache` (may be null) keeps single-statement texts prepared.
std::int64_t run_execute(sqlite3* db, db::StatementCache* cache, std::string_view sql, const Json& params);

// Runs the statements likewise and returns every result row as a JSON object keyed by column name,
// all in one JSON array written out as compact text.
std::string run_query(sqlite3* db, db::StatementCache* cache, std::string_view sql, const Json& params);

// BEGIN, each op in order, COMMIT; at the first failure rolls back and rethrows that failure.
void run_transaction(sqlite3* db, db::StatementCache* cache, const std::vector<ExecOp>& ops);

// Compact JSON text of `value` with object keys in ascending byte order.
std::string compact_sorted_json(const Json& value);

}  // namespace brenvik::sync_host
