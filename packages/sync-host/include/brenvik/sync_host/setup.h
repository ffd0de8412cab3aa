// The shop database's part of the application's setup hook.
//
// Resolves the data directory and opens the active user's shop database on the runtime's blocking
// pool while the calling (main) thread waits; the returned SyncHost is to be registered as managed
// state. Nothing works without the database, so either failure ends the start: it is written to
// standard error and the log as
//   "Failed to resolve data dir: <error>"  /  "Failed to open app DB: <error>"
// and thrown as ShopDatabaseUnavailable, for the caller to tell the person and end the program with
// a status. A disk without room left, whichever step met it (making the data folder, creating the
// database, opening one that is there, whose shared-memory file cannot grow, or copying in the changes
// a killed run left in its log), reads
// "the disk is full: free some space on the disk that holds <data dir> and start the program again
// (<the error>)".
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "brenvik/sync_host/sync_host.h"

namespace brenvik::sync_host {

class ShopDatabaseUnavailable : public std::runtime_error {
 public:
  // `text`: the whole line written to standard error and the log; `cause`: the failure's own text.
  ShopDatabaseUnavailable(const std::string& text, std::string cause, bool disk_full,
                          std::filesystem::path data_dir)
      : std::runtime_error(text),
        cause_(std::move(cause)),
        disk_full_(disk_full),
        data_dir_(std::move(data_dir)) {}
  const std::string& cause() const { return cause_; }
  bool disk_full() const { return disk_full_; }
  // Empty when the data directory itself could not be resolved.
  const std::filesystem::path& data_dir() const { return data_dir_; }

 private:
  std::string cause_;
  bool disk_full_;
  std::filesystem::path data_dir_;
};

// Whether a failure to make a folder or to open or write a database means the disk has no room left:
// SQLite's SQLITE_FULL, or an I/O or open failure (any extended code, such as 4874 when the
// shared-memory file cannot grow) whose system error is ENOSPC or EDQUOT, or a folder that could not
// be made for one of those.
bool is_disk_full(const std::exception& e);

// Throws ShopDatabaseUnavailable (above).
std::shared_ptr<SyncHost> open_shop_database(rt::Runtime& runtime);

}  // namespace brenvik::sync_host
