// The whole engine of one shop against the backend double, on real time with shortened durations:
// the download from nothing, server changes arriving over the realtime socket, and a till that was
// offline coming back by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "backend_fixture.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_core/actor.h"
#include "recording_sink.h"

namespace brenvik::sync::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class EngineAgainstBackend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TestDb();
    server_ = new std::optional<DevServer>(start_backend(dir_->dir));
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
    options.runtime = &runtime;
    options.actor.push_every = 200ms;
    options.actor.retry_unit = 20ms;
    options.realtime.backoff_unit = 20ms;
    options.realtime.backoff_floor = 10ms;
    manager = configure_sync_manager(pool, {backend->url(), {"widgets"}, {}}, sink, options);
    swap_credentials(*manager->context()->credentials, AccessToken{backend->sign_in(), 0});
  }
  void TearDown() override {
    if (!manager) return;
    auto life = manager->active_actor();
    manager_stop(*manager);
    if (life) {
      EXPECT_TRUE(life->wait_ended(10s));
    }
    runtime.shutdown();
    pool->close();
  }
  SyncStatus status() { return *manager_status(*manager, kShopA); }
  bool changed_reported(const std::string& table, std::size_t after) {
    std::lock_guard lock(sink->mutex);
    for (std::size_t i = after; i < sink->changed.size(); ++i)
      for (const auto& t : sink->changed[i].second)
        if (t == table) return true;
    return false;
  }
  std::size_t changed_count() {
    std::lock_guard lock(sink->mutex);
    return sink->changed.size();
  }
  void server_change(const std::string& id, const std::string& label) {
    backend->control("POST", "/changes",
                     {{"shop_id", kShopA}, {"changes", {{{"table", "widgets"}, {"row", {{"id", id}, {"shop_id", kShopA}, {"label", label}}}}}}});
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
TestDb* EngineAgainstBackend::dir_ = nullptr;
std::optional<DevServer>* EngineAgainstBackend::server_ = nullptr;

TEST_F(EngineAgainstBackend, NewTillDownloadsThenServerChangesReachThePagesLive) {
  activate_shop(*manager, kShopA);
  // The last page's progress already reads "full"; the download counts as done once its meta commits.
  ASSERT_TRUE(eventually([&] {
    return status().readiness == Readiness::Full && status().live &&
           shop.files.column("SELECT value FROM sync_meta WHERE shop_id = 'shop-a' AND key = 'bootstrap_done'") == "1";
  })) << write_sync_status(status());
  EXPECT_EQ(shop.files.column("SELECT label FROM widgets"), "seeded");
  EXPECT_EQ(shop.files.column("SELECT value FROM sync_meta WHERE shop_id = 'shop-a' AND key = 'bootstrap_done'"), "1");

  auto before = changed_count();
  auto t0 = std::chrono::steady_clock::now();
  server_change("w-live", "pushed by the server");
  // The download's own announcement of widgets may still be on its way: wait for the row as well.
  ASSERT_TRUE(eventually([&] {
    return changed_reported("widgets", before) &&
           shop.files.column("SELECT label FROM widgets WHERE id = 'w-live'") == "pushed by the server";
  }, 5s));
  auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_EQ(shop.files.column("SELECT label FROM widgets WHERE id = 'w-live'"), "pushed by the server");
  // Frame batching (25 ms), the actor's transaction and the 120 ms notifier take well under a
  // second; the bound only has to tell live delivery from the 300-second catch-up on a loaded CI machine.
  EXPECT_LT(latency, 3000ms);
  std::printf("server change to sync:changed: %lld ms\n", static_cast<long long>(latency.count()));
}

TEST_F(EngineAgainstBackend, TillOfflineComesBackAndBothSidesConverge) {
  activate_shop(*manager, kShopA);
  ASSERT_TRUE(eventually([&] { return status().readiness == Readiness::Full && status().live; }));

  // The backend goes away: every request and the socket are cut.
  backend->control("POST", "/faults", {{"route", "*"}, {"kind", "drop"}});
  backend->control("POST", "/realtime/drop", {{"mode", "terminate"}});
  ASSERT_TRUE(eventually([&] { return !status().live; }, 5s));
  server_change("w-server", "made while the till was away");
  shop.add_upserts(kShopA, 1, 3);
  ASSERT_TRUE(eventually([&] { return status().phase == SyncPhase::Offline; }, 5s)) << write_sync_status(status());

  backend->control("DELETE", "/faults");
  ASSERT_TRUE(eventually([&] {
    return shop.statuses(kShopA) == "synced:3" &&
           shop.files.column("SELECT label FROM widgets WHERE id = 'w-server'") == "made while the till was away";
  })) << shop.statuses(kShopA) << " " << write_sync_status(status());
  for (const char* id : {"w-1", "w-2", "w-3"})
    EXPECT_EQ(backend->control("GET", std::string("/rows?table=widgets&id=") + id)["row"]["shop_id"], kShopA) << id;
  EXPECT_TRUE(eventually([&] { return status().live; }, 5s));
}

TEST_F(EngineAgainstBackend, ARowTheMembersRoleMayNotWriteIsRefusedOnceAndNotSentAgain) {
  // A member of the shop whose role grants nothing: the double refuses each of their rows.
  backend->control("POST", "/changes",
                   {{"shop_id", kShopA},
                    {"changes",
                     {{{"table", "users"}, {"row", {{"id", "u-2"}, {"full_name", "Helper"}, {"email", "helper@w.test"}}}},
                      {{"table", "shop_members"},
                       {"row", {{"id", "m-2"}, {"user_id", "u-2"}, {"shop_id", kShopA}, {"is_active", 1}}}}}}});
  swap_credentials(*manager->context()->credentials,
                   AccessToken{backend->control("POST", "/dev-sign-in", {{"user_id", "u-2"}})["access_token"], 0});
  activate_shop(*manager, kShopA);
  ASSERT_TRUE(eventually([&] { return status().readiness == Readiness::Full; })) << write_sync_status(status());

  shop.add_upserts(kShopA, 1, 1);
  ASSERT_TRUE(eventually([&] { return shop.statuses(kShopA) == "failed:1"; })) << shop.statuses(kShopA);
  EXPECT_EQ(shop.files.column("SELECT issue_type FROM sync_outbox WHERE shop_id = 'shop-a'"), "forbidden");
  // Five push periods later it is still the one refused attempt: nothing waits to be sent again.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(shop.statuses(kShopA), "failed:1");
  EXPECT_EQ(shop.files.column("SELECT attempt_count FROM sync_outbox WHERE shop_id = 'shop-a'"), "1");
  EXPECT_EQ(status().pending, 0);
  EXPECT_EQ(backend->control("GET", "/rows?table=widgets")["rows"].size(), 1u);  // the seeded row alone
}

// The double as the run command starts it keeps its shop and positions in a data folder: after it
// restarts, a till that followed it goes on from its stored position instead of downloading the
// shop again, and server changes reach it live as before.
TEST(EngineAgainstAKeptBackend, RestartOfTheBackendCostsTheTillNoNewDownload) {
  TestDb dir;
  std::ofstream(dir.dir / "seed.json") << seed_json();
  const auto data = (dir.dir / "kept").string();
  auto start = [&](const std::string& port) {
    return DevServer::start(BRENVIK_SOURCE_DIR, {"--seed", (dir.dir / "seed.json").string(), "--ping-interval-ms", "0",
                                                 "--data-dir", data, "--port", port});
  };
  if (!std::filesystem::exists(std::filesystem::path(BRENVIK_SOURCE_DIR) / "devserver" / "dist" / "main.js"))
    GTEST_SKIP() << "the backend double is not built (scripts/setup builds it)";
  auto server = start("0");
  ASSERT_TRUE(server) << "the double did not start with a data folder";
  const std::string url = server->url();
  const std::string port = url.substr(url.rfind(':') + 1);
  Backend backend(url);

  rt::Runtime runtime;
  ShopFiles shop;
  auto pool = db::Pool::open(shop.files.dir / "shop.db", db::shop_pool_options());
  auto sink = std::make_shared<RecordingSink>();
  SyncEngineOptions options;
  options.clock = runtime_clock(runtime);
  options.runtime = &runtime;
  options.actor.push_every = 200ms;
  options.actor.retry_unit = 20ms;
  options.realtime.backoff_unit = 20ms;
  options.realtime.backoff_floor = 10ms;
  auto manager = configure_sync_manager(pool, {url, {"widgets"}, {}}, sink, options);
  swap_credentials(*manager->context()->credentials, AccessToken{backend.sign_in(), 0});
  auto status = [&] { return *manager_status(*manager, kShopA); };
  activate_shop(*manager, kShopA);
  ASSERT_TRUE(eventually([&] { return status().readiness == Readiness::Full && status().live; })) << write_sync_status(status());

  server.reset();  // the double stops, as when the run command ends
  ASSERT_TRUE(eventually([&] { return !status().live; }, 5s));
  server = start(port);
  ASSERT_TRUE(server) << "the kept double did not start again on port " << port;

  backend.control("POST", "/changes", {{"shop_id", kShopA}, {"changes", {{{"table", "widgets"}, {"row", {{"id", "w-after"}, {"shop_id", kShopA}, {"label", "after the restart"}}}}}}});
  ASSERT_TRUE(eventually([&] {
    return status().live && shop.files.column("SELECT label FROM widgets WHERE id = 'w-after'") == "after the restart";
  }, 10s)) << write_sync_status(status());
  EXPECT_EQ(shop.files.column("SELECT label FROM widgets WHERE id = 'w-seed'"), "seeded");
  // The till kept its sign-in and asked only for what was newer: no table was downloaded again.
  std::vector<std::string> routes;
  for (const auto& r : backend.control("GET", "/requests")["requests"]) routes.push_back(r.value("route", ""));
  EXPECT_EQ(std::count(routes.begin(), routes.end(), "table"), 0);
  for (const auto& r : backend.control("GET", "/requests")["requests"]) EXPECT_EQ(r.value("auth", "ok"), "ok") << r.dump();

  auto life = manager->active_actor();
  manager_stop(*manager);
  if (life) {
    EXPECT_TRUE(life->wait_ended(10s));
  }
  runtime.shutdown();
  pool->close();
}

}  // namespace
}  // namespace brenvik::sync::testing
