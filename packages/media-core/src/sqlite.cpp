/*
 * A thin layer over SQLite that turns error codes into DbError. A Stmt owns one prepared
 * statement: parameters are bound from 1, step or run executes it, and columns are read from 0
 * while step has returned true.
 */
#include "brenvik/media_core/sqlite.h"

namespace brenvik::media {

namespace {
// Reads the connection's latest error, so it must be called before any other call on that
// connection.
[[noreturn]] void fail(sqlite3* db) { throw DbError(sqlite3_errmsg(db)); }
}  // namespace

void exec_script(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    // The message belongs to SQLite and is freed once copied; freeing null does nothing.
    sqlite3_free(message);
    throw DbError(text);
  }
}

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) fail(db);
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

Stmt& Stmt::bind(int i, std::int64_t v) {
  if (sqlite3_bind_int64(stmt_, i, v) != SQLITE_OK) fail(db_);
  return *this;
}

Stmt& Stmt::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before step.
  if (sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK) fail(db_);
  return *this;
}

Stmt& Stmt::bind(int i, const std::optional<std::int64_t>& v) { return v ? bind(i, *v) : bind_null(i); }
Stmt& Stmt::bind(int i, const std::optional<std::string>& v) {
  // The explicit string_view picks the right overload; a plain std::string would fit two of them
  // equally well.
  return v ? bind(i, std::string_view(*v)) : bind_null(i);
}

Stmt& Stmt::bind_null(int i) {
  if (sqlite3_bind_null(stmt_, i) != SQLITE_OK) fail(db_);
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_);
}

void Stmt::run() {
  while (step()) {
  }
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::int64_t Stmt::int64(int col) const {
  // SQLite would quietly turn text such as 'lots' into 0, so the stored type is checked first.
  if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER)
    throw DbError("column " + std::to_string(col) + " is not an integer");
  return sqlite3_column_int64(stmt_, col);
}

std::optional<std::int64_t> Stmt::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}

std::string Stmt::text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (!p) return {};
  // The byte count is read after the text call, which may convert the value and change its length.
  // NULL comes back as an empty string.
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

}  // namespace brenvik::media
