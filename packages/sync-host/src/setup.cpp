/*
 * Opens the shop database at startup and turns a failure into one ShopDatabaseUnavailable.
 * open_shop_database first finds the data directory, then opens the database through the runtime;
 * both failures end in fail, which logs the text, prints it to stderr and throws. is_disk_full
 * picks out the failures that freeing space can cure.
 */
#include "brenvik/sync_host/setup.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "brenvik/db/error.h"
#include "brenvik/logging/log.h"
#include "brenvik/platform/app_dirs.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::sync_host {
namespace {

bool no_room(int system_errno) { return system_errno == ENOSPC || system_errno == EDQUOT; }

[[noreturn]] void fail(const std::string& what, const std::string& error, const std::string& cause,
                       bool disk_full, const std::filesystem::path& data_dir) {
  std::string text = what + ": " + error;
  log::error("app_lib", text);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  throw ShopDatabaseUnavailable(text, cause, disk_full, data_dir);
}

}  // namespace

bool is_disk_full(const std::exception& e) {
  if (auto* db_error = dynamic_cast<const db::DbError*>(&e)) {
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff is 10, SQLITE_IOERR.
    const int primary = db_error->code() & 0xff;
    // SQLITE_FULL is enough by itself; the other two have many causes, so the system errno has to
    // confirm a lack of room.
    return primary == SQLITE_FULL ||
           ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && no_room(db_error->system_errno()));
  }
  if (auto* system_error = dynamic_cast<const std::system_error*>(&e)) {
    const std::error_code& code = system_error->code();
    // std::errc has no name for a used-up quota, so EDQUOT is compared as a generic condition.
    return code == std::errc::no_space_on_device ||
           code == std::error_condition(EDQUOT, std::generic_category());
  }
  return false;
}

std::shared_ptr<SyncHost> open_shop_database(rt::Runtime& runtime) {
  std::filesystem::path data_dir;
  try {
    data_dir = platform::data_dir();
  } catch (const std::exception& e) {
    fail("Failed to resolve data dir", e.what(), e.what(), false, {});
  }
  try {
    return runtime.run_blocking([data_dir] { return open_sync_database(data_dir); }).get();
  } catch (const std::exception& e) {
    // The person at the till needs to hear that it is the disk and what to do about it, with the
    // error's own text kept for support.
    if (is_disk_full(e))
      fail("Failed to open app DB",
           "the disk is full: free some space on the disk that holds " + data_dir.string() +
               " and start the program again (" + e.what() + ")",
           e.what(), true, data_dir);
    fail("Failed to open app DB", e.what(), e.what(), false, data_dir);
  }
}

}  // namespace brenvik::sync_host
