// The pages' SQL: named placeholders, value conversion both ways, and running statements.
//
// Pages send SQL with ":name" placeholders and a JSON object of values. `rewrite_named_params`
// turns each placeholder outside literals and comments into "?" and lists the values in order;
// `json_values_to_sqlite_args` types them for SQLite. The run_* functions execute on an open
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

// The commands' JSON type. Row objects are built in ascending byte order of their keys whichever
// key order it keeps, and array or object values are written with sorted keys, like every generic
// JSON value this system writes.
using Json = ipc::Json;

struct RewrittenSql {
  std::string sql;
  std::vector<Json> values;  // one per placeholder occurrence, in text order
};

// Never fails; a key missing from `params` (or a `params` that is not an object) gives null.
RewrittenSql rewrite_named_params(std::string_view sql, const Json& params);

// NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
std::vector<SqlValue> json_values_to_sqlite_args(const std::vector<Json>& values);

// One statement of a transaction.
struct ExecOp {
  std::string sql;
  Json params = Json::object();
};

// Runs every statement of `sql`, the values bound by position across them (missing ones NULL);
// returns the rows the statements themselves inserted, updated or deleted. `cache` (may be null)
// keeps single-statement texts prepared.
std::int64_t run_execute(sqlite3* db, db::StatementCache* cache, std::string_view sql,
                         const std::vector<SqlValue>& args);

// Runs the statements and returns every result row as an object keyed by column name.
Json run_query(sqlite3* db, db::StatementCache* cache, std::string_view sql, const std::vector<SqlValue>& args);

// BEGIN, each op in order, COMMIT; at the first failure rolls back and rethrows that failure.
void run_transaction(sqlite3* db, db::StatementCache* cache, const std::vector<ExecOp>& ops);

// One result value as JSON: by storage class; non-finite reals, invalid UTF-8 and blobs give null.
Json column_to_json(struct sqlite3_stmt* stmt, int column);

// Compact JSON text of `value` with object keys in ascending byte order.
std::string compact_sorted_json(const Json& value);

}  // namespace brenvik::sync_host
