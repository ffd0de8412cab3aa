// Running engine statements on a pooled connection. Internal to sync-core.
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "brenvik/db/pool.h"
#include "brenvik/sync_core/error.h"

namespace brenvik::sync {

// Borrows a connection from `pool` and runs fn(sqlite3*) on its worker; a failure to get the
// connection, or any non-engine exception, becomes SyncError (db).
template <class F>
auto with_connection(db::Pool& pool, F&& fn) {
  std::optional<db::Lease> lease;
  try {
    lease.emplace(pool.acquire());
  } catch (const std::exception& e) {
    throw SyncError::db(e.what());
  }
  try {
    return (*lease)->run(std::forward<F>(fn));
  } catch (const SyncError&) {
    throw;
  } catch (const std::exception& e) {
    throw SyncError::db(e.what());
  }
}

}  // namespace brenvik::sync
