/*
 * Checks connections that run their jobs on a worker thread of their own, mostly against real
 * SQLite files in a temporary folder. Jobs go in through run(), which blocks and brings back the
 * result or the thrown DbError, or through run_async(), whose errors are dropped. The two helpers
 * throw DbError inside a job, so an SQL failure surfaces on the test's own thread. The schedule of
 * lock retries is checked apart, as plain arithmetic without a database.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "../src/lock_wait.h"
#include "brenvik/db/connection.h"
#include "brenvik/db/pool.h"
#include "brenvik/test_support/temp_dir.h"

using namespace brenvik::db;
using brenvik::test_support::TempDir;

namespace {

// Gives the first column of the first row as text, or an empty string when the statement yields no
// row. When the prepare fails, stmt stays null, so the throw leaves nothing to finalize.
std::string query_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) throw DbError::from(db, sqlite3_errcode(db));
  std::string out;
  if (sqlite3_step(stmt) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return out;
}

// Accepts several statements separated by semicolons; sqlite3_exec stops at the first that fails,
// and its code goes into the exception.
void exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DbError::from(db, rc);
}

}  // namespace

TEST(Connection, RunsEveryJobOnItsOwnThreadInOrderAndCarriesResultsAndErrorsBack) {
  TempDir dir;
  ConnectOptions o;
  o.file = dir / "a.db";
  auto conn = Connection::open(o);

  std::thread::id worker;
  EXPECT_EQ(conn->run([&](sqlite3* db) {
    worker = std::this_thread::get_id();
    return query_text(db, "SELECT 6*7");
  }), "42");
  EXPECT_NE(worker, std::this_thread::get_id());

  std::vector<int> order;
  // The jobs append without a lock because they all run on the one worker. The blocking run()
  // below is queued after them, so the vector is complete, and no longer written, once that call
  // returns.
  for (int i = 0; i < 50; ++i) conn->run_async([&order, i](sqlite3*) { order.push_back(i); });
  // Nobody waits for this job, so its exception has no caller to reach; the next run() shows that
  // the worker outlives it.
  conn->run_async([](sqlite3*) { throw std::runtime_error("dropped"); });
  // A job may use run() on its own connection without deadlocking.
  int nested = conn->run([&](sqlite3*) { return conn->run([](sqlite3*) { return 7; }); });
  EXPECT_EQ(nested, 7);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);

  try {
    conn->run([](sqlite3* db) { exec(db, "SELECT * FROM missing"); });
    FAIL() << "no error";
  } catch (const DbError& e) {
    EXPECT_EQ(e.code(), SQLITE_ERROR);
    EXPECT_STREQ(e.what(), "database error 1: no such table: missing");
  }
}

TEST(Connection, PageSqlCannotAttachOtherFilesOrLoadExtensions) {
  TempDir dir;
  ConnectOptions o;
  o.file = dir / "a.db";
  auto conn = Connection::open(o);
  std::string other = (dir / "other.db").string();
  struct Case {
    std::string sql;
    std::string error;
  } cases[] = {
      {"ATTACH DATABASE '" + other + "' AS other", "not authorized"},
      {"DETACH DATABASE main", "not authorized"},
      {"SELECT load_extension('/lib/x86_64-linux-gnu/libm.so.6')", "not authorized"},
      // These two move every connection's files in the whole process, not just this one's.
      {"PRAGMA temp_store_directory = '" + dir.path().string() + "'", "not authorized"},
      {"PRAGMA Data_Store_Directory = '" + dir.path().string() + "'", "not authorized"},
      {"PRAGMA main.temp_store_directory", "not authorized"},
  };
  for (const auto& c : cases) {
    try {
      conn->run([&](sqlite3* db) { exec(db, c.sql.c_str()); });
      ADD_FAILURE() << c.sql << " ran";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.sql << ": " << e.what();
    }
  }
  // The refused ATTACH must not have left a new file behind either.
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_NO_THROW(conn->run([](sqlite3* db) { exec(db, "PRAGMA user_version = 3"); })) << "other pragmas stay allowed";
  int defensive = conn->run([](sqlite3* db) {
    int on = -1;
    // Passing -1 leaves the setting as it is and writes its current value to on, which starts at
    // -1 so that an unwritten result differs from both 0 and 1.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &on);
    return on;
  });
  EXPECT_EQ(defensive, 1);
}

TEST(Connection, ShopOptionsApplyEveryPragma) {
  TempDir dir;
  auto options = shop_pool_options();
  auto pool = Pool::open(dir / "shop.db", options);
  auto lease = pool->acquire();
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"PRAGMA journal_mode", "wal"},    {"PRAGMA foreign_keys", "1"},       {"PRAGMA synchronous", "1"},
      {"PRAGMA cache_size", "-65536"},   {"PRAGMA mmap_size", "536870912"}, {"PRAGMA temp_store", "2"},
  };
  // These settings belong to a connection, so they are read through the lease. A negative
  // cache_size counts KiB: -65536 is 64 MiB.
  for (const auto& c : cases) EXPECT_EQ(lease->run([&](sqlite3* db) { return query_text(db, c.sql); }), c.expected) << c.sql;
  EXPECT_TRUE(std::filesystem::exists(dir / "shop.db"));
}

TEST(Connection, AWaitForALockTriesOftenAtFirstThenLessAndEndsAtTheTimeout) {
  using namespace std::chrono_literals;
  // The pause is 100 us until 10 ms have passed, 1 ms until 100 ms, then 5 ms, but no longer than
  // the time left: at 4998 ms of 5000 it is 2 ms. No value means give up, which a zero time-out
  // does at once.
  struct Case {
    std::chrono::microseconds waited;
    std::chrono::milliseconds timeout;
    std::optional<std::chrono::microseconds> pause;
  } cases[] = {
      {0us, 5000ms, 100us},     {9999us, 5000ms, 100us}, {10ms, 5000ms, 1ms},        {99ms, 5000ms, 1ms},
      {100ms, 5000ms, 5ms},     {4998ms, 5000ms, 2ms},   {5000ms, 5000ms, std::nullopt}, {6s, 5000ms, std::nullopt},
      {0us, 0ms, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detail::next_lock_try(c.waited, c.timeout), c.pause) << c.waited.count() << " us of " << c.timeout.count() << " ms";
}

TEST(Connection, AWriteWaitsForAnotherConnectionsLockUntilItsReleaseOrTheTimeout) {
  using namespace std::chrono_literals;
  TempDir dir;
  ConnectOptions o;
  o.file = dir / "a.db";
  o.busy_timeout = 200ms;
  auto holder = Connection::open(o);
  auto waiter = Connection::open(o);
  holder->run([](sqlite3* db) { exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE t (v INTEGER)"); });

  // IMMEDIATE takes the write lock at BEGIN, before any row is written, and the transaction stays
  // open across the following jobs.
  holder->run([](sqlite3* db) { exec(db, "BEGIN IMMEDIATE"); });
  auto started = std::chrono::steady_clock::now();
  // Calls sqlite3_exec directly so that the busy code comes back as a value instead of an
  // exception.
  int refused = waiter->run([](sqlite3* db) { return sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); });
  EXPECT_EQ(refused, SQLITE_BUSY);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);

  // Released while the other waits: the wait ends with the lock.
  std::thread release([&] {
    // 30 ms lies well inside the waiter's 200 ms time-out, and the holder's transaction from above
    // is still open until this COMMIT.
    std::this_thread::sleep_for(30ms);
    holder->run([](sqlite3* db) { exec(db, "INSERT INTO t VALUES (1); COMMIT"); });
  });
  EXPECT_NO_THROW(waiter->run([](sqlite3* db) { exec(db, "BEGIN IMMEDIATE; INSERT INTO t VALUES (2); COMMIT"); }));
  release.join();
  EXPECT_EQ(waiter->run([](sqlite3* db) { return query_text(db, "SELECT group_concat(v) FROM t"); }), "1,2");
}

TEST(Connection, ANewDatabaseAndItsWalAndShmFilesAreForTheOwnerOnly) {
  TempDir dir;
  auto pool = Pool::open(dir / "shop.db", shop_pool_options());
  auto lease = pool->acquire();
  // The lease stays alive through the checks below: SQLite normally deletes the -wal and -shm
  // files when the last connection to a database closes.
  lease->run([](sqlite3* db) { exec(db, "CREATE TABLE sales(id TEXT); INSERT INTO sales VALUES ('s1')"); });
  for (const char* name : {"shop.db", "shop.db-wal", "shop.db-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST(Connection, OpeningAFileThatCannotBeCreatedFails) {
  TempDir dir;
  ConnectOptions o;
  // SQLite creates a missing file but not missing folders.
  o.file = dir / "no" / "such" / "folder.db";
  EXPECT_THROW(Connection::open(o), DbError);
  // Here the folder exists, so the cleared create_if_missing is what makes the open fail.
  o.file = dir / "absent.db";
  o.create_if_missing = false;
  EXPECT_THROW(Connection::open(o), DbError);
}
