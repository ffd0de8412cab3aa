#include "brenvik/sync_host/setup.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "brenvik/db/error.h"
#include "brenvik/logging/log.h"
#include "brenvik/platform/app_dirs.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::sync_host {
namespace {

[[noreturn]] void fatal(const std::string& what, const std::string& error) {
  std::string text = what + ": " + error;
  log::error("app_lib", text);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

// SQLite says "database or disk is full" for a disk that has no room left: the person at the till
// needs to hear that it is the disk and what to do about it, with SQLite's own text kept for support.
std::string open_failure_text(const std::exception& e, const std::filesystem::path& data_dir) {
  if (auto* db_error = dynamic_cast<const db::DbError*>(&e); db_error && (db_error->code() & 0xff) == SQLITE_FULL)
    return "the disk is full: free some space on the disk that holds " + data_dir.string() +
           " and start the program again (" + e.what() + ")";
  return e.what();
}

}  // namespace

std::shared_ptr<SyncHost> open_shop_database_or_abort(rt::Runtime& runtime) {
  std::filesystem::path data_dir;
  try {
    data_dir = platform::data_dir();
  } catch (const std::exception& e) {
    fatal("Failed to resolve data dir", e.what());
  }
  try {
    return runtime.run_blocking([data_dir] { return open_sync_database(data_dir); }).get();
  } catch (const std::exception& e) {
    fatal("Failed to open app DB", open_failure_text(e, data_dir));
  }
}

}  // namespace brenvik::sync_host
