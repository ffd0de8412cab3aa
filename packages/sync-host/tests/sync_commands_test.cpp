/*
 * Runs sync_configure through the command table and checks what it leaves behind. The fixture
 * registers the sync commands and opens the host; a test then calls commands by name and inspects
 * the manager from current_sync_manager, the sync tables through SQL, or the events the app has
 * received. Manager and database belong together: a user switch empties the slot and changes the
 * database, so a manager pointer taken before the switch refers to the stopped one.
 */
#include "brenvik/sync_host/sync_commands.h"

#include "brenvik/sync_core/status_hub.h"
#include "brenvik/sync_host/sync_bridge.h"
#include "fixture.h"

namespace brenvik::sync_host::testing {
namespace {

using namespace std::chrono_literals;

class SyncConfigure : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    register_sync_commands(table);
    open();
  }
  static Json config(const std::string& base) {
    return {{"apiBaseUrl", base}, {"coreTables", {"products"}}, {"catalogTables", Json::array()}};
  }
  Json sync_tables() {
    // An underscore is a one-character wildcard in LIKE, so it is escaped to match itself; without
    // that a table called syncer would be counted too.
    return query("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'sync\\_%' ESCAPE '\\' ORDER BY name");
  }
};

TEST_F(SyncConfigure, BuildsTheManagerOnceAndCreatesTheSyncTables) {
  auto first = call("sync_configure", {{"config", config("https://api.test//")}});
  ASSERT_TRUE(first.ok) << first.value.dump();
  EXPECT_TRUE(first.value.is_null());
  EXPECT_EQ(sync_tables().size(), 4u);
  auto manager = current_sync_manager(*host);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->realtime_address(), "wss://api.test/v1/realtime/ws");
  EXPECT_EQ(manager->context()->api_base, "https://api.test");

  // A second configuration changes nothing, whatever it asks for.
  auto second = call("sync_configure", {{"config", Json::array({"http://other", Json::array(), Json::array()})}});
  EXPECT_TRUE(second.ok && second.value.is_null());
  EXPECT_EQ(current_sync_manager(*host), manager);
  EXPECT_EQ(manager->context()->api_base, "https://api.test");
}

TEST_F(SyncConfigure, ArgumentErrorsNameTheKey) {
  struct Case {
    Json args;
    std::string text;
  };
  const Case cases[] = {
      {Json::object(), "invalid args `config` for command `sync_configure`: missing required key"},
      {{{"config", {{"apiBaseUrl", "x"}, {"coreTables", Json::array()}}}},
       "invalid args `config` for command `sync_configure`: missing field `catalogTables`"},
      {{{"config", {{"apiBaseUrl", "x"}, {"coreTables", "a"}, {"catalogTables", Json::array()}}}},
       "invalid args `config` for command `sync_configure`: invalid type: string, expected a sequence for `coreTables`"},
  };
  for (const auto& c : cases) {
    auto a = call("sync_configure", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.text);
  }
  // A refused call must leave the slot empty, because a filled slot turns later configurations
  // into no-ops.
  EXPECT_EQ(current_sync_manager(*host), nullptr);
}

TEST_F(SyncConfigure, SchemaFailureLeavesTheSlotEmptyForTheNextTry) {
  // The view occupies the name of a sync table, so schema creation fails when it reaches an index
  // on sync_outbox: SQLite does not index views.
  exec("CREATE VIEW sync_outbox AS SELECT 1 AS id");
  auto failed = call("sync_configure", {{"config", config("http://h")}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "db: views may not be indexed");
  EXPECT_EQ(current_sync_manager(*host), nullptr);
  // With the view gone the same call succeeds, which shows that the failed attempt is not
  // remembered.
  exec("DROP VIEW sync_outbox");
  EXPECT_TRUE(call("sync_configure", {{"config", config("http://h")}}).ok);
  EXPECT_NE(current_sync_manager(*host), nullptr);
}

TEST_F(SyncConfigure, UserSwitchStopsTheManagerAndTheNextConfigurationUsesTheNewDatabase) {
  ok("sync_configure", {{"config", config("http://first")}});
  auto old = current_sync_manager(*host);
  // The old manager gets a token before the switch so that the later check can see it gone. The
  // local pointer keeps the old context reachable once the slot is empty.
  sync::swap_credentials(*old->context()->credentials, sync::AccessToken{"tok", 0});
  ok("db_use_user", {{"userId", "u2"}});
  EXPECT_EQ(current_sync_manager(*host), nullptr);
  EXPECT_EQ(sync::token_is_fresh(*old->context()->credentials, *old->context()->clock), std::nullopt);
  // The new user's database has no sync tables until a configuration creates them there.
  EXPECT_TRUE(sync_tables().empty());
  ok("sync_configure", {{"config", config("http://second")}});
  EXPECT_EQ(sync_tables().size(), 4u);
  auto fresh = current_sync_manager(*host);
  EXPECT_EQ(fresh->context()->api_base, "http://second");
  EXPECT_EQ(fresh->context()->pool, host_db_handle(*host));
}

TEST_F(SyncConfigure, TheFourEventsReachThePages) {
  ok("sync_configure", {{"config", config("http://h")}});
  auto manager = current_sync_manager(*host);
  auto sink = manager->sink();

  // Through a status hub on the application's own runtime clock: a status change and, within the
  // notifier's period, the changed tables.
  auto hub = sync::StatusHub::create(sink, "s1", manager->context()->clock);
  hub->set_initial_readiness(sync::Readiness::Core);
  hub->update_status(sync::change::outbox_counts(2, 1));
  // Repeated names are merged and the result is sorted: products, brands, products arrives as
  // brands, products.
  hub->mark_tables_changed({"products", "brands", "products"});
  auto status = app->wait_event("sync:status", 2s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, Json::parse(R"({"shopId":"s1","phase":"syncing","readiness":"core","progress":0,)"
                                 R"("etaSeconds":null,"startedAt":null,"pending":2,"conflicts":1,"lastSyncedAt":null,)"
                                 R"("error":null,"errorMessage":null,"retryAt":null,"table":null,"live":false})"));
  auto changed = app->wait_event("sync:changed", 2s);
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, Json({{"shopId", "s1"}, {"tables", {"brands", "products"}}}));

  sink->on_auth_needed();
  auto auth = app->wait_event("sync:auth-needed", 2s);
  ASSERT_TRUE(auth);
  EXPECT_TRUE(auth->is_null());
  sink->on_realtime("s1", {"{\"a\":1}", "x"});
  auto realtime = app->wait_event("sync:realtime", 2s);
  ASSERT_TRUE(realtime);
  EXPECT_EQ(*realtime, Json({{"shopId", "s1"}, {"messages", {"{\"a\":1}", "x"}}}));
  sink->on_changed("s1", {});
  // The event is read straight after the call, without waiting, so the sink has to deliver it
  // before on_changed returns. An empty list is still sent, as an empty array.
  EXPECT_EQ(app->events().back().payload, Json({{"shopId", "s1"}, {"tables", Json::array()}}));

  // Every event goes to every window.
  for (const auto& e : app->events()) EXPECT_EQ(e.target, "");
  hub.reset();
}

}  // namespace
}  // namespace brenvik::sync_host::testing
