/*
 * Checks which user's database the host opens at start-up, how db_use_user replaces it, and what
 * that does to a sync engine and to queries already running. Tests send commands through the table
 * and confirm the outcome in the active_user file, the pool's file path and marker tables in SQL.
 * A switch stops the engine, empties the manager slot and changes the pool, and whoever wants to
 * fill the slot meanwhile has to wait for its mutex. FakeEngine sits in that slot to count stops
 * or to start work in the middle of one.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <future>
#include <mutex>
#include <chrono>
#include <thread>

#include "fixture.h"

using namespace brenvik::sync_host;
using namespace brenvik::sync_host::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A file that does not exist reads as an empty string, which the failed-switch test relies on.
// Binary mode keeps the bytes as they are.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parent folder must already exist. The temporary stream closes at the end of the statement,
// so the content is on file when the function returns.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The callback runs inside stop(), on the stopping thread, which lets a test act while a switch is
// still under way.
struct FakeEngine : SyncEngineHandle {
  std::function<void()> on_stop;
  std::atomic<int> stops{0};
  void stop() override {
    ++stops;
    if (on_stop) on_stop();
  }
};

}  // namespace

TEST(UserIds, ValidIdsAreOneTo128AsciiLettersDigitsDashesUnderscores) {
  // An id becomes a file name under users, so a dot or a slash could make it point elsewhere. The
  // accented letter fails because its two UTF-8 bytes are outside ASCII.
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {
      {"a", true},
      {"User_1-x", true},
      {std::string(128, 'z'), true},
      {std::string(129, 'z'), false},
      {"", false},
      {"a b", false},
      {"a.b", false},
      {"../x", false},
      {"a\n", false},
      {"caf\xc3\xa9", false},
      {"a/b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_user_id(c.id), c.valid) << c.id;
}

class HostTest : public HostFixture {};

TEST_F(HostTest, StartUpOpensTheDatabaseNamedInActiveUserOrTheGuestDatabase) {
  // White space is trimmed before the id is checked: 128 letters and a newline name a user, while
  // 129 letters are one too many and lead to the guest database. A space inside the id is not
  // trimmed and makes it invalid.
  struct Case {
    std::optional<std::string> file;  // content of active_user; none: no file
    std::optional<std::string> user;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"  u-1\n", "u-1"},
      {"\xc2\xa0u2\xe2\x80\x83\r\n", "u2"},  // Unicode white space is trimmed too
      {"a b", std::nullopt},
      {"a.b", std::nullopt},
      {std::string(129, 'x'), std::nullopt},
      {std::string(128, 'x') + "\n", std::string(128, 'x')},
      {"u3\xff", std::nullopt},  // not UTF-8
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir data;
    auto data_dir = data.path() / "com.brenvik.pos";  // not created yet: opening creates it
    if (c.file) {
      fs::create_directories(data_dir);
      write_file(data_dir / "active_user", *c.file);
    }
    auto h = open_sync_database(data_dir);
    EXPECT_EQ(h->active_user(), c.user) << (c.file ? *c.file : "(none)");
    auto expected = c.user ? data_dir / "users" / (*c.user + ".db") : data_dir / "guest.db";
    EXPECT_EQ(h->pool()->file(), expected);
    EXPECT_TRUE(fs::exists(expected));
    if (c.file) {
      // An unusable name is ignored, not repaired: opening the guest database does not rewrite the
      // file.
      EXPECT_EQ(read_file(data_dir / "active_user"), *c.file) << "left unchanged";
    }
  }
}

TEST_F(HostTest, SwitchingUsersCreatesTheirDatabaseAndIsRememberedAcrossRestarts) {
  open();
  EXPECT_EQ(ok("db_use_user", {{"userId", "alice"}}), true);
  EXPECT_TRUE(fs::exists(dir / "users" / "alice.db"));
  EXPECT_EQ(read_file(dir / "active_user"), "alice");
  EXPECT_EQ(host->active_user(), "alice");
  // Marks alice's database, so that its absence after the next switch proves that another file is
  // open.
  exec("CREATE TABLE mine (x)");
  EXPECT_EQ(ok("db_use_user", {{"userId", "alice"}}), false);

  // A second host on the same folder plays the restart; it learns the user from active_user alone.
  auto restarted = open_sync_database(dir.path());
  EXPECT_EQ(restarted->active_user(), "alice");
  EXPECT_EQ(restarted->pool()->file(), dir / "users" / "alice.db");

  EXPECT_EQ(ok("db_use_user", {{"userId", "Alice"}}), true) << "ids compare case-sensitively";
  EXPECT_TRUE(query("SELECT name FROM sqlite_master WHERE name = 'mine'").empty());

  for (const char* bad : {"", "a b", "x.db"}) {
    auto a = call("db_use_user", {{"userId", bad}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, "invalid user id");
  }
  // The refused ids changed nothing: the file still holds the last successful switch.
  EXPECT_EQ(read_file(dir / "active_user"), "Alice");
  EXPECT_FALSE(call("db_use_user", Json::object()).ok);
}

TEST_F(HostTest, ASwitchStopsTheSyncEngineButTheSameUserKeepsIt) {
  open();
  ok("db_use_user", {{"userId", "u1"}});
  auto engine = std::make_shared<FakeEngine>();
  // The slot is filled without its mutex, which is fine here because no other thread uses it yet.
  host->manager_slot().manager = engine;
  EXPECT_EQ(ok("db_use_user", {{"userId", "u1"}}), false);
  EXPECT_EQ(engine->stops, 0);
  EXPECT_EQ(host->manager_slot().manager, engine);

  EXPECT_EQ(ok("db_use_user", {{"userId", "u2"}}), true);
  EXPECT_EQ(engine->stops, 1);
  EXPECT_EQ(host->manager_slot().manager, nullptr);
}

TEST_F(HostTest, NoEngineCanBeBuiltOnTheOldDatabaseDuringASwitch) {
  open();
  auto engine = std::make_shared<FakeEngine>();
  std::promise<fs::path> configured_on;
  std::thread configure;
  // A configure that arrives as the old engine stops waits for the slot, then builds on whatever
  // database is active when it gets it.
  engine->on_stop = [&] {
    // This has to be a separate thread that the callback does not join: it waits for the slot,
    // which becomes free only after the callback has returned and the switch is complete.
    configure = std::thread([&] {
      std::lock_guard lock(host->manager_slot().mutex);
      configured_on.set_value(host_db_handle(*host)->file());
    });
    // Gives the new thread time to reach the mutex while the switch is still running; otherwise it
    // might arrive afterwards and the test would show nothing.
    std::this_thread::sleep_for(20ms);
  };
  host->manager_slot().manager = engine;
  EXPECT_EQ(ok("db_use_user", {{"userId", "next"}}), true);
  configure.join();
  EXPECT_EQ(configured_on.get_future().get(), dir / "users" / "next.db");
}

TEST_F(HostTest, AFailedSwitchLeavesTheOldDatabaseActiveAndTheSlotEmpty) {
  open();
  ok("db_use_user", {{"userId", "first"}});
  exec("CREATE TABLE first_table (x)");
  struct Case {
    const char* name;
    std::function<void()> break_it;
    std::function<void()> repair;
  } cases[] = {
      {"active_user cannot be replaced", [&] { fs::remove(dir / "active_user"); fs::create_directories(dir / "active_user" / "x"); },
       [&] { fs::remove_all(dir / "active_user"); }},
      {"the database cannot be opened", [&] {
         // The earlier case may have left a real database here. It is removed so that a non-empty
         // folder can take its place, which SQLite cannot open as a file.
         fs::remove(dir / "users" / "second.db");
         fs::create_directories(dir / "users" / "second.db" / "x");
       },
       [&] { fs::remove_all(dir / "users" / "second.db"); }},
  };
  for (const auto& c : cases) {
    // Each case needs a new engine, because a failed switch empties the slot as well; sync has to
    // be configured again even though the user stays the same.
    host->manager_slot().manager = std::make_shared<FakeEngine>();
    c.break_it();
    auto a = call("db_use_user", {{"userId", "second"}});
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_FALSE(a.value.get<std::string>().empty()) << c.name;
    EXPECT_EQ(host->active_user(), "first") << c.name;
    EXPECT_EQ(query("SELECT count(*) AS n FROM sqlite_master WHERE name = 'first_table'")[0]["n"], 1) << c.name;
    EXPECT_EQ(host->manager_slot().manager, nullptr) << c.name;
    c.repair();
  }
  EXPECT_EQ(read_file(dir / "active_user"), "");  // removed by the first case's set-up, never rewritten
  // A failed replacement of active_user must not leave its temporary file behind.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(HostTest, AQueryStartedBeforeASwitchFinishesOnTheOldDatabase) {
  // gate() blocks inside a statement until the test opens it.
  struct Gate {
    // The mutex guards open; entered is atomic because the test polls it without taking the lock.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> entered{0};
  };
  // Static, because SQLite takes a plain function pointer and a lambda that captures cannot become
  // one.
  static Gate gate;
  auto options = brenvik::db::shop_pool_options();
  // SQL functions belong to a single connection, so gate() is registered as each connection is
  // made.
  options.connect.on_connect = [](sqlite3* db) {
    sqlite3_create_function(db, "gate", 0, SQLITE_UTF8, nullptr,
                            [](sqlite3_context* ctx, int, sqlite3_value**) {
                              ++gate.entered;
                              std::unique_lock lock(gate.m);
                              gate.cv.wait(lock, [] { return gate.open; });
                              sqlite3_result_int(ctx, 1);
                            },
                            nullptr, nullptr);
  };
  open(options);
  exec("CREATE TABLE t (who)");
  exec("INSERT INTO t VALUES ('guest')");
  // Keeps the old pool alive so that its closing can be watched after the host has moved on.
  auto old_pool = host_db_handle(*host);

  Answer slow;
  std::thread running([&] { slow = call("query_local", {{"sql", "SELECT who, gate() AS g FROM t"}, {"params", Json::object()}}); });
  while (gate.entered == 0) std::this_thread::yield();

  // The switch must return while the query is still blocked; if it waited for the query, the test
  // would hang, since the gate is opened further down.
  EXPECT_EQ(ok("db_use_user", {{"userId", "bob"}}), true);
  exec("CREATE TABLE t (who)");
  exec("INSERT INTO t VALUES ('bob')");
  EXPECT_EQ(query("SELECT who FROM t"), Json::parse(R"([{"who":"bob"}])"));
  // The old pool is closed on a blocking-pool thread, which may not have started yet.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!old_pool->is_closed() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(old_pool->is_closed());
  EXPECT_EQ(old_pool->stats().open, 1u) << "the close waits for the running query";

  {
    // The flag is set under the mutex so that the query cannot check it, miss the notification and
    // then sleep for good.
    std::lock_guard lock(gate.m);
    gate.open = true;
  }
  gate.cv.notify_all();
  // The thread writes to slow, so the join has to come before the result is read.
  running.join();
  EXPECT_TRUE(slow.ok) << slow.value.dump();
  EXPECT_EQ(slow.value, Json::parse(R"([{"g":1,"who":"guest"}])"));
  // The last connection may close slightly after the query has answered, so the loop allows about
  // a second: 200 rounds of 5 ms.
  for (int i = 0; i < 200 && old_pool->stats().open != 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(old_pool->stats().open, 0u);
}
