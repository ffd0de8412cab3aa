#include "brenvik/db/error.h"

#include <sqlite3.h>

#include "brenvik/db/connection.h"

namespace brenvik::db {

DbError::DbError(int code, const std::string& message, int system_errno)
    : std::runtime_error("database error " + std::to_string(code) + ": " + message),
      code_(code),
      system_errno_(system_errno) {}

DbError DbError::from(sqlite3* db, int rc) {
  if (db) {
    int extended = sqlite3_extended_errcode(db);
    // The connection's message belongs to the last failed call; fall back to the code's own text
    // when the codes disagree (the failure came from elsewhere, e.g. a step after a reset).
    if ((extended & 0xff) == (rc & 0xff)) {
      std::string message = sqlite3_errmsg(db);
      // SQLite's "not authorized" does not say what was refused; the page's own refusals do.
      if ((rc & 0xff) == SQLITE_AUTH)
        if (auto why = take_page_sql_refusal(); !why.empty()) message += ": " + why;
      return DbError(extended, message, sqlite3_system_errno(db));
    }
  }
  return DbError(rc, sqlite3_errstr(rc));
}

}  // namespace brenvik::db
