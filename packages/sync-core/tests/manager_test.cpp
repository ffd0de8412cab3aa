/*
 * Checks what configuring the sync manager does to a shop database and what the manager then
 * reports and releases. The fixture tests first put the file into some state, then configure,
 * because configuration creates the sync tables and repairs old timestamps. A failed repair is
 * only logged, whereas a failed schema step throws. The last test reads the configuration from
 * JSON without a database.
 */
#include "brenvik/sync_core/manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brenvik/db/pool.h"
#include "brenvik/logging/log.h"
#include "brenvik/sync_core/error.h"
#include "recording_sink.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

class ManagerTest : public ::testing::Test {
 protected:
  TestDb files;  // the folder; the pool opens its own connections on the same file
  // Declared after files because its initialiser needs the folder; members are destroyed in
  // reverse, so this reference goes before the folder does.
  std::shared_ptr<db::Pool> pool = db::Pool::open(files.dir / "shop.db", db::shop_pool_options());
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

  // Call it after preparing the database with files.exec. Only the clock is set, so the other
  // options keep their defaults.
  std::shared_ptr<SyncManager> configure(SyncConfig config) {
    SyncEngineOptions options;
    options.clock = clock;
    return configure_sync_manager(pool, config, sink, options);
  }
};

TEST_F(ManagerTest, ConfigureCreatesTablesAndDerivesAddresses) {
  files.exec("CREATE TABLE products (id TEXT PRIMARY KEY, updated_at TEXT);"
             "INSERT INTO products VALUES ('p', '2024-03-05 07:08:09+00')");
  // The trailing slashes and the doubled table name are deliberate: the base loses both slashes,
  // https turns into wss for the socket, and the core tables collapse into a set of two.
  auto manager = configure({"https://api.test/base//", {"products", "products", "users"}, {}});
  EXPECT_EQ(manager->realtime_address(), "wss://api.test/base/v1/realtime/ws");
  const auto& ctx = *manager->context();
  EXPECT_EQ(ctx.api_base, "https://api.test/base");
  EXPECT_EQ(ctx.core_tables, (std::set<std::string>{"products", "users"}));
  EXPECT_TRUE(ctx.catalog_tables.empty());
  EXPECT_EQ(ctx.http->limits().connect, std::chrono::seconds(10));
  EXPECT_EQ(ctx.http->limits().total, std::chrono::seconds(60));
  EXPECT_EQ(token_is_fresh(*ctx.credentials, *clock), std::nullopt);
  // In LIKE a bare underscore matches any character, so it is escaped to count only names that
  // really start with "sync_".
  EXPECT_EQ(files.column("SELECT count(*) FROM sqlite_master WHERE name LIKE 'sync\\_%' ESCAPE '\\'"), "4");
  EXPECT_EQ(files.column("SELECT updated_at FROM products"), "2024-03-05T07:08:09.000Z");
}

TEST_F(ManagerTest, RepairFailureDoesNotStopConfiguration) {
  // A WITHOUT ROWID table has no rowid column, which makes the timestamp repair fail on it.
  files.exec("CREATE TABLE odd (id TEXT PRIMARY KEY, updated_at TEXT) WITHOUT ROWID;"
             "INSERT INTO odd VALUES ('a', '2024-03-05 07:08:09Z')");
  log::init_file_output(files.dir, "log.txt");
  EXPECT_NE(configure({"http://h", {}, {}}), nullptr);
  // The log is closed before the file is read back.
  log::close_file_output();
  std::ifstream in(files.dir / "log.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[brenvik_sync_core::manager][WARN] sync: timestamp repair failed: db: no such column: rowid"),
            std::string::npos)
      << text.str();
}

TEST_F(ManagerTest, SchemaFailureIsTheDbErrorText) {
  // A view already holds the name sync_outbox, and SQLite refuses to build an index on a view.
  files.exec("CREATE VIEW sync_outbox AS SELECT 1 AS id");
  try {
    configure({"http://h", {}, {}});
    FAIL();
  } catch (const SyncError& e) {
    EXPECT_EQ(std::string(e.what()), "db: views may not be indexed");
  }
}

TEST_F(ManagerTest, StatusAndStopFollowTheActiveShop) {
  auto manager = configure({"http://h", {}, {}});
  EXPECT_EQ(manager_status(*manager, "s1"), std::nullopt);
  auto hub = StatusHub::create(sink, "s1", clock);
  hub->set_initial_readiness(Readiness::Core);
  // The status comes from this hub; the last two members are null, and manager_stop has to cope
  // with that.
  manager->replace_active(ActiveShop{"s1", {}, {}, hub, nullptr, nullptr});
  ASSERT_TRUE(manager_status(*manager, "s1"));
  EXPECT_EQ(manager_status(*manager, "s1")->phase, SyncPhase::Syncing);
  EXPECT_EQ(manager_status(*manager, "S1"), std::nullopt);  // ids compare exactly

  // A token is stored first so that its absence after the stop shows it was cleared.
  swap_credentials(*manager->context()->credentials, AccessToken{"tok", 0});
  // The test gives up its own reference, so the weak pointer expires only if the stop makes the
  // manager drop the hub as well.
  std::weak_ptr<StatusHub> weak = hub;
  hub.reset();
  manager_stop(*manager);
  EXPECT_EQ(manager_status(*manager, "s1"), std::nullopt);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(token_is_fresh(*manager->context()->credentials, *clock), std::nullopt);
  manager_stop(*manager);  // nothing active: only clears the credentials again
}

TEST(SyncConfigReading, ObjectOrArrayOfTheThreeValues) {
  using nlohmann::json;
  // Empty lists are written as json::array() because empty braces would make a null. The unknown
  // "extra" is ignored.
  auto c = parse_sync_config(json{{"apiBaseUrl", "http://h"}, {"coreTables", {"a"}}, {"catalogTables", json::array()},
                                  {"extra", 1}});
  EXPECT_EQ(c.api_base_url, "http://h");
  EXPECT_EQ(c.core_tables, std::vector<std::string>{"a"});
  // The array form takes the address, the core tables and the catalog tables in that order.
  auto a = parse_sync_config(json::array({"http://h", json::array(), {"b"}}));
  EXPECT_EQ(a.catalog_tables, std::vector<std::string>{"b"});
  struct Case {
    json value;
    std::string reason;
  };
  // A wrong type is named without its value, and a bad element inside a list is reported under the
  // list's field. The array form must have all three elements, even when the last would be empty.
  const Case cases[] = {
      {json{{"apiBaseUrl", "x"}, {"coreTables", json::array()}}, "missing field `catalogTables`"},
      {json{{"apiBaseUrl", 1}, {"coreTables", json::array()}, {"catalogTables", json::array()}},
       "invalid type: number, expected a string for `apiBaseUrl`"},
      {json{{"apiBaseUrl", "x"}, {"coreTables", {1}}, {"catalogTables", json::array()}},
       "invalid type: number, expected a string for `coreTables`"},
      {json::array({"x", json::array()}), "invalid length 2, expected struct SyncConfig with 3 elements"},
      {json("x"), "invalid type: string, expected struct SyncConfig"},
  };
  for (const auto& c2 : cases) {
    try {
      parse_sync_config(c2.value);
      ADD_FAILURE() << c2.value.dump();
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c2.reason);
    }
  }
}

}  // namespace
}  // namespace brenvik::sync
