// The shop database's part of the application's setup hook.
//
// Resolves the data directory and opens the active user's shop database on the runtime's blocking
// pool while the calling (main) thread waits; the returned SyncHost is to be registered as managed
// state. Both failures end the program, since nothing works without the database:
//   "Failed to resolve data dir: <error>"  /  "Failed to open app DB: <error>"
// written to standard error and the log before the process aborts. A disk without room left reads
// "the disk is full: free some space on the disk that holds <data dir> and start the program again
// (<SQLite's error>)".
#pragma once

#include <memory>

#include "brenvik/sync_host/sync_host.h"

namespace brenvik::sync_host {

std::shared_ptr<SyncHost> open_shop_database_or_abort(rt::Runtime& runtime);

}  // namespace brenvik::sync_host
