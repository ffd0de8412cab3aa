// A fair pool of SQLite connections on one database file.
//
// `acquire` lends a connection as a Lease, which gives it back when destroyed. Waiting acquirers are
// served in arrival order; a connection given back goes straight to the first of them. An idle
// connection is pinged on its worker before it is handed out, and one past its lifetime or idle
// time-out is closed instead (and a new one opened in its place). Acquires slower than the slow-acquire
// threshold are logged at Warn.
//
// Threads: every member may be called from any thread. `acquire` blocks its caller (never call it
// from a connection's worker thread while holding a lease); `acquire_async` never blocks and calls
// `done` on a thread the pool owns (a granted lease: on the lent connection's worker thread, so the
// callback may use `lease->run` at once).
// Lifetime: a Lease keeps its pool alive; a pool left by its last owner closes what is idle, and the
// connections still lent are closed as they come back.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brenvik/db/connection.h"

namespace brenvik::db {

class Pool;

struct PoolOptions {
  ConnectOptions connect;  // `file` is set by Pool::open
  std::size_t max_connections = 6;
  std::size_t min_connections = 0;  // idle connections the reaper leaves open
  std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds slow_acquire_threshold = std::chrono::seconds(2);
  std::chrono::milliseconds max_lifetime = std::chrono::seconds(1800);
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(600);
  bool test_before_acquire = true;
  // How often idle connections are looked over for the two limits above (on real time).
  std::chrono::milliseconds reap_interval = std::chrono::seconds(60);
  // Ages of connections are measured on this clock (tests move it forward).
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
  // Where slow acquires are logged.
  std::string log_target = "brenvik_sync_host::db";
  // 0: SQLite checkpoints the write-ahead log inside the commit that fills it past its limit.
  // Otherwise a commit that leaves the log with this many pages or more only notes it, and the pool
  // checkpoints on a connection it lends once commits have paused for `checkpoint_quiet`, or
  // `checkpoint_wait_max` after the first such commit if they keep coming.
  std::size_t checkpoint_pages = 0;
  std::chrono::milliseconds checkpoint_quiet{300};
  std::chrono::milliseconds checkpoint_wait_max{5000};
};

// The options every shop database is opened with: the table above plus the shop pragmas in order.
PoolOptions shop_pool_options();

// The failure texts of the pool itself.
inline constexpr const char* kAcquireTimedOut = "timed out waiting for a free database connection";
inline constexpr const char* kPoolClosed = "the database pool is closed";

class Lease {
 public:
  Lease(Lease&& other) noexcept = default;
  Lease& operator=(Lease&& other) noexcept;
  ~Lease();
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  Connection& operator*() { return *conn_; }
  Connection* operator->() { return conn_.get(); }
  Pool& pool() { return *pool_; }

 private:
  friend class Pool;
  Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn);
  void give_back();
  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Connection> conn_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  // Opens one connection at once (within the acquire time-out) and leaves it idle; throws DbError
  // (or the time-out) when the file cannot be opened.
  static std::shared_ptr<Pool> open(std::filesystem::path file, PoolOptions options);
  ~Pool();

  // Blocks; throws std::runtime_error(kAcquireTimedOut) after the acquire time-out,
  // std::runtime_error(kPoolClosed) once closed, or DbError when a new connection cannot be opened.
  Lease acquire();
  // `done` gets a lease and an empty text, or no lease and the failure's text.
  void acquire_async(std::function<void(std::optional<Lease>, std::string error)> done);

  // Refuses new acquires (acquirers already waiting are still served), closes the idle connections,
  // then waits until every lent connection has come back and been closed. Idempotent; blocks.
  void close();
  bool is_closed() const;

  // Closes idle connections past their lifetime or idle time-out (the pool also does this by itself
  // every reap interval).
  void reap();

  struct Stats {
    std::size_t open = 0;  // connections that exist or are being opened
    std::size_t idle = 0;
    std::size_t waiting = 0;
  };
  Stats stats() const;

  const std::filesystem::path& file() const;
  const PoolOptions& options() const;

  struct Impl;

 private:
  friend class Lease;
  Pool(std::filesystem::path file, PoolOptions options);
  void schedule_reap();
  static Lease make_lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn);
  void give_back(std::unique_ptr<Connection> conn);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brenvik::db
