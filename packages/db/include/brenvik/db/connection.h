// One SQLite connection with a worker thread of its own.
//
// Every use of the sqlite3 handle happens on the worker thread: `run` hands a function over and blocks
// the caller until it returns (its result or exception comes back); `run_async` only queues it. Jobs
// run one at a time in the order they were queued. Called from the worker thread itself (inside a job),
// `run` runs the function at once, so jobs may nest. Any thread may call `run`/`run_async`; the
// sqlite3* a job receives is valid only inside that job, on the worker thread.
//
// Every connection is opened hardened for page SQL: defensive mode on, extension loading off, and an
// authorizer that refuses ATTACH, DETACH and the process-wide pragmas temp_store_directory and
// data_store_directory, so a statement cannot reach another database file or move other files.
// Statements prepared inside a PageSqlScope are the pages' own: they may read pragmas but not set
// them, and may not make or drop temporary objects (below).
//
// Destroying a Connection lets the queued jobs finish, closes the database on the worker thread and
// joins it (from inside one of its own jobs the thread is left to finish by itself).
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "brenvik/db/error.h"
#include "brenvik/db/statement_cache.h"

struct sqlite3;

namespace brenvik::db {

// While one is alive on a connection's worker thread, the statements prepared there (also the
// re-preparation inside a step) are page SQL: a PRAGMA with a value or an argument is refused, except
// the read-only listings (table_info, table_xinfo, table_list, index_info, index_xinfo, index_list,
// foreign_key_list, foreign_key_check, integrity_check, quick_check), and so is making or dropping a
// temporary table, view, index, trigger or virtual table, however it is spelt ("CREATE TEMP ...",
// "CREATE TABLE temp.x", a trigger "temp.x" on one of the shop's tables): any row added to or removed
// from the temporary schema's table is refused.
// A setting or a temporary object would otherwise stay with the pooled connection and reach the next
// command that borrows it: a temporary table takes the place of the shop's table of the same name.
// Reading a pragma is allowed. Scopes nest; one thread, inside a job of the connection.
class PageSqlScope {
 public:
  PageSqlScope();
  ~PageSqlScope();
  PageSqlScope(const PageSqlScope&) = delete;
  PageSqlScope& operator=(const PageSqlScope&) = delete;
};

// Why this thread's page SQL was last refused ("a page may read PRAGMA x but not set it", "a page may
// not create the temporary table x"), once; empty when it was not. DbError::from adds it to
// SQLite's "not authorized".
std::string take_page_sql_refusal();

struct ConnectOptions {
  std::filesystem::path file;
  bool create_if_missing = true;
  std::chrono::milliseconds busy_timeout{5000};
  // "PRAGMA name = value" on every new connection, in this order.
  std::vector<std::pair<std::string, std::string>> pragmas;
  // Runs on the worker thread right after the pragmas (a throw fails the open).
  std::function<void(sqlite3*)> on_connect;
  std::size_t statement_cache_capacity = 100;
};

class Connection {
 public:
  // Opens the file on a new worker thread; throws DbError when SQLite refuses.
  static std::unique_ptr<Connection> open(const ConnectOptions& options);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  template <class F>
  auto run(F&& fn) -> std::invoke_result_t<F, sqlite3*> {
    using R = std::invoke_result_t<F, sqlite3*>;
    if (on_worker_thread()) return std::invoke(std::forward<F>(fn), handle());
    // Shared, because the worker may still be leaving the job when the caller wakes up. A failure
    // travels as an exception_ptr that the caller takes out of the outcome before rethrowing it, so
    // the exception is freed on the caller's thread: a std::future would leave its last reference to
    // the worker, whose release the caller's reads are ordered with only through libstdc++'s own
    // (uninstrumented) count, which ThreadSanitizer reports as a race.
    auto outcome = std::make_shared<Outcome<R>>();
    post([outcome, &fn](sqlite3* db) {
      try {
        if constexpr (std::is_void_v<R>) std::invoke(std::forward<F>(fn), db);
        else outcome->value.emplace(std::invoke(std::forward<F>(fn), db));
      } catch (...) {
        outcome->error = std::current_exception();
      }
      {
        std::lock_guard lock(outcome->mutex);
        outcome->done = true;
      }
      outcome->ready.notify_one();
    });
    std::unique_lock lock(outcome->mutex);
    outcome->ready.wait(lock, [&] { return outcome->done; });
    if (outcome->error) std::rethrow_exception(std::exchange(outcome->error, nullptr));
    if constexpr (!std::is_void_v<R>) return std::move(*outcome->value);
  }

  // Queued on the worker thread; an exception thrown by the job is dropped.
  void run_async(std::function<void(sqlite3*)> job);

  bool on_worker_thread() const;

  // Prepared statements kept for reuse; worker thread only (inside a job).
  StatementCache& statements();

  // When the connection was opened, on the pool's clock.
  std::chrono::steady_clock::time_point created_at;

  struct Worker;

 private:
  template <class R>
  struct Outcome {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr error;
  };

  explicit Connection(std::shared_ptr<Worker> worker);
  void post(std::function<void(sqlite3*)> job);
  sqlite3* handle() const;
  std::shared_ptr<Worker> worker_;
};

}  // namespace brenvik::db
