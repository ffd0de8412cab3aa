// The database layer's error: SQLite's result code beside its message.
//
// Its display text ("database error <code>: <message>") is what the pages receive when a statement,
// a transaction step or a connection fails. Value type; safe to copy between threads.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace brenvik::db {

class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& message);
  int code() const { return code_; }

  // The error that SQLite reports for `rc` on `db` (its extended code and its message); db may be null.
  static DbError from(sqlite3* db, int rc);

 private:
  int code_;
};

}  // namespace brenvik::db
