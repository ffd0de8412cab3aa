// Thin statement helpers over one SQLite connection, for the media cache's own statements.
//
// Errors are thrown as `DbError` carrying SQLite's message. A `Stmt` belongs to the connection
// it was prepared on and to the thread that is using that connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brenvik::media {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs a multi-statement script.
void exec_script(sqlite3* db, const char* sql);

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Parameters are 1-based, as in SQLite.
  Stmt& bind(int i, std::int64_t v);
  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const std::optional<std::int64_t>& v);
  Stmt& bind(int i, const std::optional<std::string>& v);
  Stmt& bind_null(int i);

  // Steps once: true when a row is available.
  bool step();
  // Steps to the end, discarding rows.
  void run();

  bool is_null(int col) const;
  std::int64_t int64(int col) const;  // throws DbError when the value is not an integer
  std::optional<std::int64_t> opt_int64(int col) const;
  std::string text(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace brenvik::media
