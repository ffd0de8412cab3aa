/*
 * Checks how the pool lends, queues, replaces and closes connections, and when it checkpoints the
 * write-ahead log. A connection is borrowed as a Lease and goes back when the Lease is destroyed,
 * so scopes, moves and reset() decide the moment of return. Ageing is driven by a clock moved by
 * hand, while time-outs, slow acquires and checkpoints use short real waits. Tests with several
 * threads poll the pool's state before going on, so that their order does not rest on sleeps
 * alone.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "brenvik/db/pool.h"
#include "brenvik/test_support/temp_dir.h"

using namespace brenvik::db;
using namespace std::chrono_literals;
using brenvik::test_support::TempDir;

namespace {

// A clock the test moves by hand.
struct ManualClock {
  // Shared, so the function handed to a pool sees later moves and stays valid even if it outlives
  // this object.
  std::shared_ptr<std::atomic<std::chrono::steady_clock::duration>> offset =
      std::make_shared<std::atomic<std::chrono::steady_clock::duration>>(0s);
  std::function<std::chrono::steady_clock::time_point()> fn() const {
    auto o = offset;
    return [o] { return std::chrono::steady_clock::time_point{} + o->load(); };
  }
  // The load and the store are two separate steps, so just one thread may move the clock.
  void advance(std::chrono::steady_clock::duration d) { *offset = offset->load() + d; }
};

PoolOptions fast_options() {
  auto o = shop_pool_options();
  o.acquire_timeout = 2s;
  return o;
}

// The pointer leaves the worker only to be compared, as the identity of the connection; it is not
// used for SQL outside a job.
sqlite3* handle(Lease& lease) {
  return lease->run([](sqlite3* db) { return db; });
}

}  // namespace

TEST(Pool, OpeningLeavesOneIdleConnectionAndFailsForAFileThatCannotBeOpened) {
  TempDir dir;
  auto pool = Pool::open(dir / "a.db", fast_options());
  auto s = pool->stats();
  EXPECT_EQ(s.open, 1u);
  EXPECT_EQ(s.idle, 1u);
  EXPECT_THROW(Pool::open(dir / "missing" / "a.db", fast_options()), DbError);
}

TEST(Pool, ASeventhAcquirerWaitsAndWaitersAreServedInArrivalOrder) {
  TempDir dir;
  auto pool = Pool::open(dir / "a.db", fast_options());
  std::vector<Lease> held;
  // Six is the shop options' limit, so the next acquire has to queue.
  for (int i = 0; i < 6; ++i) held.push_back(pool->acquire());
  EXPECT_EQ(pool->stats().open, 6u);

  std::mutex m;
  std::vector<int> served;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      // Declared before the lock guard and therefore destroyed after it: the index is recorded
      // before the connection goes back. The next waiter cannot overtake that entry, which makes
      // served a true record of the order.
      Lease l = pool->acquire();
      std::lock_guard lock(m);
      served.push_back(i);
    });
    // Arrival order is what the test controls: wait until this one is queued.
    while (pool->stats().waiting != static_cast<std::size_t>(i + 1)) std::this_thread::yield();
  }
  EXPECT_EQ(pool->stats().open, 6u);
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(served.empty());
  }
  held.pop_back();  // one connection back: the waiters take turns on it
  for (auto& t : waiters) t.join();
  EXPECT_EQ(served, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(pool->stats().open, 6u);
}

TEST(Pool, AcquireTimesOutWithThePoolsTextBlockingAndAsync) {
  TempDir dir;
  auto o = fast_options();
  o.max_connections = 1;
  o.acquire_timeout = 50ms;
  auto pool = Pool::open(dir / "a.db", o);
  auto held = pool->acquire();
  try {
    pool->acquire();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kAcquireTimedOut);
  }
  std::promise<std::string> failed;
  // On failure the callback gets an empty lease and the error text; get() below blocks until it
  // has run.
  pool->acquire_async([&](std::optional<Lease> lease, std::string error) { failed.set_value(lease ? "lease" : error); });
  EXPECT_EQ(failed.get_future().get(), kAcquireTimedOut);
  // Waiters that timed out must have left the queue, or a returned connection could be offered to
  // them.
  EXPECT_EQ(pool->stats().waiting, 0u);
}

TEST(Pool, AsyncAcquireRunsDoneOnTheConnectionsWorkerAndGetsTheNextFreeConnection) {
  TempDir dir;
  auto o = fast_options();
  o.max_connections = 1;
  auto pool = Pool::open(dir / "a.db", o);
  auto held = pool->acquire();
  sqlite3* first = handle(held);
  std::promise<bool> done;
  pool->acquire_async([&](std::optional<Lease> lease, std::string error) {
    ASSERT_TRUE(lease) << error;
    // The callback already runs on the connection's worker, so this run() has to execute in place.
    // The equal handle shows that the returned connection was passed on, not a new one opened.
    bool inline_run = (*lease)->on_worker_thread() && (*lease)->run([](sqlite3* db) { return db; }) == first;
    done.set_value(inline_run);
  });
  EXPECT_EQ(pool->stats().waiting, 1u);
  { Lease gone = std::move(held); }
  EXPECT_TRUE(done.get_future().get());
}

TEST(Pool, ConnectionsPastTheirLifetimeOrIdleTimeoutAreReplaced) {
  TempDir dir;
  struct Case {
    const char* name;
    std::chrono::seconds advance;
    bool replaced;
  } cases[] = {
      {"young and recently used", 599s, false},
      {"idle for the idle time-out", 600s, true},
  };
  for (const auto& c : cases) {
    // Each case starts with a new clock and a new pool. The file is shared, but the marker is a
    // temporary table and never gets into it.
    ManualClock clock;
    auto o = fast_options();
    o.clock = clock.fn();
    auto pool = Pool::open(dir / "a.db", o);
    {
      auto l = pool->acquire();
      l->run([](sqlite3* db) { sqlite3_exec(db, "CREATE TEMP TABLE marker(x)", nullptr, nullptr, nullptr); });
    }
    // Idle time counts from the return of the lease above: 599 s keeps the connection, and exactly
    // 600 s already replaces it.
    clock.advance(c.advance);
    auto l = pool->acquire();
    // A temporary table lives and dies with its connection.
    bool same = l->run([](sqlite3* db) {
      return sqlite3_exec(db, "SELECT * FROM temp.marker", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    EXPECT_EQ(!same, c.replaced) << c.name;
    // A replaced connection is closed, not kept beside the new one.
    EXPECT_EQ(pool->stats().open, 1u) << c.name;
  }

  // Lifetime: a connection in use past 1800 s is closed when it comes back.
  ManualClock clock;
  auto o = fast_options();
  o.clock = clock.fn();
  auto pool = Pool::open(dir / "b.db", o);
  {
    auto l = pool->acquire();
    // Moved while the connection is lent, so its age is judged on return, at the closing brace.
    clock.advance(1800s);
  }
  EXPECT_EQ(pool->stats().open, 0u);

  // The reaper closes idle connections past their idle time-out.
  auto pool2 = Pool::open(dir / "c.db", o);
  EXPECT_EQ(pool2->stats().idle, 1u);
  // The clock already stood at 1800 s when pool2 opened, so the idle time is the 601 s added here,
  // not the total.
  clock.advance(601s);
  pool2->reap();
  EXPECT_EQ(pool2->stats().open, 0u);
}

TEST(Pool, CloseRefusesNewAcquiresAndWaitsForLentConnections) {
  TempDir dir;
  auto pool = Pool::open(dir / "a.db", fast_options());
  // Held by pointer so that each lease can be given back at a chosen point with reset().
  auto lent = std::make_unique<Lease>(pool->acquire());
  auto second = std::make_unique<Lease>(pool->acquire());
  (*lent)->run([](sqlite3* db) { sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr); });

  std::atomic<bool> closed{false};
  // close() blocks until the lent connections are back, so it needs a thread of its own while this
  // one still holds two.
  std::thread closer([&] {
    pool->close();
    closed = true;
  });
  while (!pool->is_closed()) std::this_thread::yield();
  EXPECT_THROW(pool->acquire(), std::runtime_error);
  std::promise<std::string> refused;
  pool->acquire_async([&](std::optional<Lease> l, std::string e) { refused.set_value(l ? "lease" : e); });
  EXPECT_EQ(refused.get_future().get(), kPoolClosed);

  // Work on a lent connection still finishes.
  (*lent)->run([](sqlite3* db) { sqlite3_exec(db, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr); });
  lent.reset();
  // Gives close() time to return too early; with one lease still out, it must not.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(closed);
  second.reset();
  closer.join();
  EXPECT_EQ(pool->stats().open, 0u);
}

TEST(Pool, OnlyAcquiresSlowerThanTheThresholdAreLoggedAtWarn) {
  TempDir dir;
  auto o = fast_options();
  o.max_connections = 1;
  o.slow_acquire_threshold = 20ms;
  auto pool = Pool::open(dir / "a.db", o);
  ::testing::internal::CaptureStdout();
  { auto quick = pool->acquire(); }
  auto held = std::make_unique<Lease>(pool->acquire());
  std::thread release([&] {
    // Three times the 20 ms threshold, so the acquire below is certain to count as slow.
    std::this_thread::sleep_for(60ms);
    held.reset();
  });
  auto slow = pool->acquire();
  release.join();
  std::string out = ::testing::internal::GetCapturedStdout();
  // A single line in the whole capture also proves that the two quick acquires before it logged
  // nothing.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("[brenvik_sync_host::db][WARN] slow acquire: waited "), std::string::npos) << out;
}

TEST(Pool, ACommitThatFillsTheLogLeavesItsCheckpointToThePoolOnceCommitsPause) {
  // Whether the rows are in the database file itself, not only in the log: right when the commit
  // returns, and some time after it. SQLite's own checkpoint (0 pages) runs in the commit; the pool's
  // runs after a pause in commits, or at the latest after its longest wait.
  constexpr int kRows = 100;
  constexpr std::uintmax_t kRowBytes = 4000;
  struct Case {
    std::size_t pages;
    std::chrono::milliseconds quiet, wait_max;
    bool at_commit, later;
  };
  // In turn: SQLite's own checkpoint in the commit; the pool's after a 20 ms pause; the pool's
  // forced by the 50 ms longest wait although the pause never comes; and neither within the test's
  // time, so the rows stay in the log.
  for (const Case& c : {Case{0, 0ms, 0ms, true, true}, Case{50, 20ms, 10min, false, true},
                        Case{50, 10min, 50ms, false, true}, Case{50, 10min, 10min, false, false}}) {
    TempDir dir;
    auto o = fast_options();
    o.max_connections = 1;  // a checkpoint can only run once the writer gives its connection back
    o.checkpoint_pages = c.pages;
    o.checkpoint_quiet = c.quiet;
    o.checkpoint_wait_max = c.wait_max;
    o.connect.pragmas.emplace_back("wal_autocheckpoint", "50");
    auto pool = Pool::open(dir / "a.db", o);
    // Looks at the main file alone, which grows to 100 * 4000 = 400000 bytes only when a
    // checkpoint copies the pages out of the log.
    auto in_file = [&] { return std::filesystem::file_size(dir / "a.db") >= kRows * kRowBytes; };
    {
      Lease lease = pool->acquire();
      lease->run([&](sqlite3* db) {
        // One transaction, so there is a single commit, and its rows alone exceed 50 pages of
        // SQLite's default 4096 bytes.
        std::string sql = "BEGIN; CREATE TABLE t (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(kRows) + ") INSERT INTO t SELECT randomblob(" + std::to_string(kRowBytes) + ") FROM n; COMMIT;";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      });
      // Read while the lease is still held, so the pool's checkpoint cannot have slipped in.
      EXPECT_EQ(in_file(), c.at_commit) << c.pages << " pages, quiet " << c.quiet.count();
    }
    // 5 s is just an upper bound, since the loop ends once the rows arrive; the case that expects
    // none waits its full 300 ms.
    auto deadline = std::chrono::steady_clock::now() + (c.later ? 5s : 300ms);
    while (!in_file() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(in_file(), c.later) << c.pages << " pages, quiet " << c.quiet.count();
  }
}
