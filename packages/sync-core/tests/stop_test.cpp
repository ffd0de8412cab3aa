// Stop means stop: a page whose answer is still on its way when the shop is stopped is never
// written, and neither is the position or download bookkeeping it would have moved.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "backend_fixture.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_core/actor.h"
#include "recording_sink.h"

namespace brenvik::sync::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// 1,500 widgets: two download pages. No realtime task, so server changes arrive only by catch-up.
class StopWhileAPageIsOnItsWay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TestDb();
    json widgets = json::array();
    for (int i = 0; i < 1500; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "w-%04d", i);
      widgets.push_back({{"id", id}, {"shop_id", kShopA}, {"label", "seeded"}});
    }
    json seed = json::parse(seed_json());
    seed["tables"]["widgets"] = widgets;
    std::ofstream(dir_->dir / "seed.json") << seed.dump();
    server_ = new std::optional<DevServer>(DevServer::start(
        BRENVIK_SOURCE_DIR, {"--seed", (dir_->dir / "seed.json").string(), "--lsn-start", "0/1000", "--ping-interval-ms", "0"}));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }
  void SetUp() override {
    if (!*server_) GTEST_SKIP() << "the backend double is not built (scripts/setup builds it)";
    backend.emplace((*server_)->url());
    backend->control("POST", "/reset");
    pool = db::Pool::open(shop.files.dir / "shop.db", db::shop_pool_options());
    SyncEngineOptions options;
    options.clock = runtime_clock(runtime);
    options.actor.retry_unit = 20ms;
    manager = configure_sync_manager(pool, {backend->url(), {"widgets"}, {}}, sink, options);
    swap_credentials(*manager->context()->credentials, AccessToken{backend->sign_in(), 0});
  }
  void TearDown() override {
    if (!manager) return;
    manager_stop(*manager);
    runtime.shutdown();
    pool->close();
  }

  std::string meta() { return shop.files.column("SELECT key || '=' || value FROM sync_meta ORDER BY key"); }
  std::string widgets() { return shop.files.column("SELECT count(*) FROM widgets"); }
  // The route's requests that the double received, and how many of them it has answered.
  std::pair<int, int> requests(const std::string& route) {
    int received = 0, answered = 0;
    const json log = backend->control("GET", "/requests");
    for (const auto& r : log["requests"]) {
      if (r["route"] != route) continue;
      ++received;
      answered += r.contains("status");
    }
    return {received, answered};
  }
  void delay_next(const std::string& route, int ms) {
    backend->control("POST", "/faults", {{"route", route}, {"kind", "delay"}, {"delay_ms", ms}, {"times", 1}});
  }
  // Stops the shop once the route's `nth` request has arrived; gives the meta as the stop left it,
  // after the actor has ended.
  std::string stop_during(const std::string& route, int nth) {
    auto life = manager->active_actor();
    EXPECT_TRUE(eventually([&] { return requests(route).first >= nth; })) << route;
    manager_stop(*manager);
    const std::string at_stop = meta();
    EXPECT_TRUE(life->wait_ended(30s));
    return at_stop;
  }

  static TestDb* dir_;
  static std::optional<DevServer>* server_;
  rt::Runtime runtime;
  std::optional<Backend> backend;
  ShopFiles shop;
  std::shared_ptr<db::Pool> pool;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<SyncManager> manager;
};
TestDb* StopWhileAPageIsOnItsWay::dir_ = nullptr;
std::optional<DevServer>* StopWhileAPageIsOnItsWay::server_ = nullptr;

TEST_F(StopWhileAPageIsOnItsWay, FirstDownloadPageIsNotWritten) {
  delay_next("table", 1500);
  activate_shop(*manager, kShopA);
  const std::string at_stop = stop_during("table", 1);
  EXPECT_EQ(requests("table"), std::make_pair(1, 0));  // abandoned: its answer never came
  EXPECT_EQ(widgets(), "0");
  EXPECT_EQ(meta(), at_stop);
  EXPECT_EQ(at_stop.find("bs_cursor"), std::string::npos) << at_stop;
}

TEST_F(StopWhileAPageIsOnItsWay, PageFetchedAheadIsNeitherAwaitedNorWritten) {
  delay_next("table", 0);      // the first page comes at once
  delay_next("table", 10000);  // the second, fetched ahead while the first is written, is held
  activate_shop(*manager, kShopA);
  ASSERT_TRUE(eventually([&] { return widgets() == "1000"; }));
  const std::string at_stop = stop_during("table", 2);
  // The actor ended while the second page was still held at the double.
  EXPECT_EQ(requests("table").second, 1);
  EXPECT_EQ(widgets(), "1000");
  EXPECT_EQ(meta(), at_stop);
  EXPECT_NE(at_stop.find("bs_cursor:widgets="), std::string::npos) << at_stop;
}

TEST_F(StopWhileAPageIsOnItsWay, CatchUpPageIsNotAppliedAndThePositionStays) {
  activate_shop(*manager, kShopA);
  ASSERT_TRUE(eventually([&] {
    return shop.files.column("SELECT value FROM sync_meta WHERE shop_id = 'shop-a' AND key = 'bootstrap_done'") == "1";
  }));
  // The download's own first catch-up has ended (the shop's phase is ready only once nothing is due).
  ASSERT_TRUE(eventually([&] { return manager_status(*manager, kShopA)->phase == SyncPhase::Ready; }));
  backend->control("POST", "/changes",
                   {{"shop_id", kShopA}, {"changes", {{{"table", "widgets"}, {"row", {{"id", "w-new"}, {"shop_id", kShopA}, {"label", "late"}}}}}}});
  const int before = requests("delta").first;
  delay_next("delta", 1500);
  manager_send_command(*manager, kShopA, msg::CatchUp{});
  const std::string at_stop = stop_during("delta", before + 1);
  EXPECT_EQ(requests("delta").second, before);  // the delayed page was abandoned, never answered
  EXPECT_EQ(shop.files.column("SELECT count(*) FROM widgets WHERE id = 'w-new'"), "0");
  EXPECT_EQ(meta(), at_stop);
}

// A request the backend never answers does not hold the stop: whichever exchange it is, the actor
// ends within a second of the stop and writes nothing more.
TEST_F(StopWhileAPageIsOnItsWay, AHangingRequestIsAbandonedAtOnce) {
  struct Case {
    std::string route;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"table", [] {}},
      {"push", [&] { shop.add_upserts(kShopA, 0, 3); }},
      // A downloaded shop begins with a catch-up.
      {"delta",
       [&] {
         shop.files.exec("INSERT INTO sync_meta (shop_id, key, value) VALUES ('shop-a', 'bootstrap_done', '1'),"
                         " ('shop-a', 'readiness', 'full'), ('shop-a', 'last_lsn', '0/1000')");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    backend->control("POST", "/reset");
    swap_credentials(*manager->context()->credentials, AccessToken{backend->sign_in(), 0});
    shop.files.exec("DELETE FROM sync_meta; DELETE FROM sync_outbox; DELETE FROM widgets");
    c.prepare();
    delay_next(c.route, 60'000);
    activate_shop(*manager, kShopA);
    auto life = manager->active_actor();
    ASSERT_TRUE(eventually([&] { return requests(c.route).first >= 1; }));
    const std::string outbox_before = shop.statuses(kShopA), meta_before = meta();
    const auto began = std::chrono::steady_clock::now();
    manager_stop(*manager);
    EXPECT_TRUE(life->wait_ended(1s));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
    EXPECT_EQ(requests(c.route).second, 0);  // the answer never came
    EXPECT_EQ(shop.statuses(kShopA), outbox_before);
    EXPECT_EQ(meta(), meta_before);
    EXPECT_EQ(widgets(), "0");
  }
}

}  // namespace
}  // namespace brenvik::sync::testing
