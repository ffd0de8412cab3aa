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
  DbError(int code, const std::string& message, int system_errno = 0);
  int code() const { return code_; }
  // The operating system's error number behind an I/O or open failure (ENOSPC for a disk without
  // room behind "disk I/O error"); 0 when SQLite gave none. Not part of the text.
  int system_errno() const { return system_errno_; }

  // The error that SQLite reports for `rc` on `db` (its extended code, its message and the system's
  // error number); db may be null.
  static DbError from(sqlite3* db, int rc);

 private:
  int code_;
  int system_errno_;
};

}  // namespace brenvik::db
