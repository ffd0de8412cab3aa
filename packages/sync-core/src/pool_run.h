// Running engine statements on a pooled connection. Internal to sync-core.
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "brenvik/db/connection.h"
#include "brenvik/db/pool.h"
#include "brenvik/sync_core/error.h"

namespace brenvik::sync {

// with_connection, also handing fn the connection's statement cache: fn(sqlite3*, db::StatementCache&).
template <class F>
auto with_statements(db::Pool& pool, F&& fn) {
  std::optional<db::Lease> lease;
  try {
    lease.emplace(pool.acquire());
  } catch (const std::exception& e) {
    throw SyncError::db(e.what());
  }
  db::Connection& connection = **lease;
  try {
    return connection.run([&](sqlite3* db) { return std::forward<F>(fn)(db, connection.statements()); });
  } catch (const SyncError&) {
    throw;
  } catch (const std::exception& e) {
    throw SyncError::db(e.what());
  }
}

// Borrows a connection from `pool` and runs fn(sqlite3*) on its worker; a failure to get the
// connection, or any non-engine exception, becomes SyncError (db).
template <class F>
auto with_connection(db::Pool& pool, F&& fn) {
  return with_statements(pool, [&](sqlite3* db, db::StatementCache&) { return std::forward<F>(fn)(db); });
}

}  // namespace brenvik::sync
