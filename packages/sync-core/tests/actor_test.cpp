// The shop's actor against the backend double: pushing the outbox, conflicts, applying change events
// beside unsent local edits, and one actor at a time.
#include "brenvik/sync_core/actor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "backend_fixture.h"
#include "brenvik/sync_core/conflicts.h"
#include "recording_sink.h"

namespace brenvik::sync::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class ActorAgainstBackend : public ::testing::Test {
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
    options.clock = clock;
    manager = configure_sync_manager(pool, {backend->url(), {}, {}}, sink, options);
    swap_credentials(*manager->context()->credentials, AccessToken{backend->sign_in(), 0});
  }
  void TearDown() override {
    if (!manager) return;
    auto life = manager->active_actor();
    manager_stop(*manager);
    if (life) {
      EXPECT_TRUE(life->wait_ended(10s));
    }
    pool->close();
  }

  void activate(const std::string& shop_id) { activate_shop(*manager, shop_id); }
  ResolveOutcome resolve(std::int64_t id, bool keep_mine) {
    auto promise = std::make_shared<std::promise<ResolveOutcome>>();
    auto done = promise->get_future();
    EXPECT_TRUE(manager_send_command(*manager, kShopA, msg::ResolveConflict{id, keep_mine, ReplySender([promise](ResolveOutcome o) {
                                                                              promise->set_value(std::move(o));
                                                                            })}));
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
    return done.get();
  }
  json server_row(const std::string& id) {
    return backend->control("GET", "/rows?table=widgets&id=" + id)["row"];
  }

  static TestDb* dir_;
  static std::optional<DevServer>* server_;
  std::optional<Backend> backend;
  ShopFiles shop;
  std::shared_ptr<db::Pool> pool;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<SyncManager> manager;
};
TestDb* ActorAgainstBackend::dir_ = nullptr;
std::optional<DevServer>* ActorAgainstBackend::server_ = nullptr;

TEST_F(ActorAgainstBackend, PushesTheOutboxInBatchesWithTheirTurnsAndMovesEachRowByItsResult) {
  shop.files.exec("INSERT INTO sync_turns VALUES ('t1', 'seller-1', '2026-01-01T08:00:00.000Z'),"
                  " ('t2', 'seller-2', '2026-01-01T09:00:00.000Z'), ('t3', 'seller-3', '2026-01-01T10:00:00.000Z')");
  shop.add_upserts(kShopA, 0, 3, "t1");
  shop.add_upserts(kShopA, 3, 1, "t2");
  shop.add_upserts(kShopA, 4, 446);
  // Rows the server answers one by one: a conflict, a refusal, a server error, an answer without error.
  backend->control("POST", "/push-rules",
                   {{"row_id", "w-5"}, {"code", "conflict"}, {"conflict_fields", {"label"}},
                    {"server_row", {{"id", "w-5"}, {"label", "theirs"}}}, {"times", 1}});
  backend->control("POST", "/push-rules", {{"row_id", "w-6"}, {"code", "invalid_row"}, {"times", 1}});
  backend->control("POST", "/push-rules", {{"row_id", "w-7"}, {"code", "server_error"}, {"times", 1}});
  backend->control("POST", "/push-rules", {{"row_id", "w-8"}, {"times", 1}});
  activate(kShopA);

  // The rows sent back to pending lead the next batch.
  ASSERT_TRUE(eventually([&] { return shop.statuses(kShopA) == "conflict:1|failed:1|synced:448"; }))
      << shop.statuses(kShopA);
  auto pushes = backend->pushes();
  ASSERT_EQ(pushes.size(), 3u);
  EXPECT_EQ(pushes[0]["body"]["mutations"].size(), 200u);
  EXPECT_EQ(pushes[1]["body"]["mutations"].size(), 200u);
  EXPECT_EQ(pushes[1]["body"]["mutations"][0]["row"]["id"], "w-7");
  EXPECT_EQ(pushes[2]["body"]["mutations"].size(), 52u);
  EXPECT_EQ(pushes[0]["body"]["turns"],
            json::parse(R"([{"id":"t1","seller_id":"seller-1","started_at":"2026-01-01T08:00:00.000Z"},)"
                        R"({"id":"t2","seller_id":"seller-2","started_at":"2026-01-01T09:00:00.000Z"}])"));
  EXPECT_FALSE(pushes[1]["body"].contains("turns"));
  const auto& first = pushes[0]["body"]["mutations"][0];
  EXPECT_EQ(first["turn_id"], "t1");
  EXPECT_EQ(first["made_at"], shop.files.column("SELECT created_at FROM sync_outbox WHERE row_id = 'w-0'"));
  EXPECT_EQ(first["row"], json::parse(R"({"id":"w-0","label":"L0","shop_id":"shop-a"})"));
  EXPECT_EQ(shop.files.column("SELECT row_id || ' ' || status || ' ' || issue_type || ' ' || attempt_count || ' ' || "
                              "coalesce(server_row, '-') || ' ' || coalesce(conflict_fields, '-') FROM sync_outbox "
                              "WHERE issue_type IS NOT NULL ORDER BY id"),
            "w-5 conflict conflict 1 {\"id\":\"w-5\",\"label\":\"theirs\"} [\"label\"]|w-6 failed invalid_row 1 - -|"
            "w-7 synced server_error 1 - -|w-8 synced server_error 1 - -");
  EXPECT_EQ(server_row("w-449")["label"], "L449");
  auto status = manager_status(*manager, kShopA);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->pending, 0);
  EXPECT_EQ(status->conflicts, 1);
}

TEST_F(ActorAgainstBackend, ConflictsAreListedAndResolvedBothWays) {
  shop.files.exec("INSERT INTO widgets (id, shop_id, label, sync_seq) VALUES ('w-0', 'shop-a', 'local', 1)");
  shop.add_upserts(kShopA, 0, 2);
  shop.files.exec("UPDATE sync_outbox SET base = '{\"label\":\"before\"}', known_updated_at = 'k' WHERE row_id = 'w-1'");
  for (std::string id : {"w-0", "w-1"})
    backend->control("POST", "/push-rules",
                     {{"row_id", id}, {"code", "conflict"}, {"conflict_fields", {"label"}},
                      {"server_row", {{"id", id}, {"label", "server " + id}, {"price", 3}, {"sync_seq", 9}}},
                      {"times", 1}});
  activate(kShopA);
  ASSERT_TRUE(eventually([&] { return shop.statuses(kShopA) == "conflict:2"; })) << shop.statuses(kShopA);

  auto listed = list_conflicts(*pool, kShopA);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["id"].get<std::int64_t>(), std::stoll(shop.files.column("SELECT id FROM sync_outbox WHERE row_id = 'w-1'")));
  listed[1].erase("id");
  listed[1].erase("updatedAt");
  EXPECT_EQ(listed[1].dump(),
            R"({"table":"widgets","operation":"upsert","rowId":"w-1","mine":{"id":"w-1","label":"L1","shop_id":"shop-a"},)"
            R"("base":{"label":"before"},"server":{"id":"w-1","label":"server w-1","price":3,"sync_seq":9},"fields":["label"]})");

  // Taking the server's row writes it over the local one and drops the outbox row.
  auto take = resolve(listed[0]["id"].get<std::int64_t>(), false);
  EXPECT_EQ(take.kind, ResolveOutcome::Kind::Resolved);
  EXPECT_EQ(shop.files.column("SELECT label || ' ' || price FROM widgets WHERE id = 'w-0'"), "server w-0 3.0");
  EXPECT_EQ(shop.files.column("SELECT count(*) FROM sync_outbox WHERE row_id = 'w-0'"), "0");

  // Keeping mine sends the change again as a fresh one, at once.
  auto keep = resolve(std::stoll(shop.files.column("SELECT id FROM sync_outbox WHERE row_id = 'w-1'")), true);
  EXPECT_EQ(keep.kind, ResolveOutcome::Kind::Resolved);
  ASSERT_TRUE(eventually([&] { return shop.statuses(kShopA) == "synced:1"; })) << shop.statuses(kShopA);
  auto last = backend->pushes().back()["body"]["mutations"][0];
  EXPECT_EQ(last["base"], json::object());
  EXPECT_FALSE(last.contains("known_updated_at"));
  EXPECT_EQ(server_row("w-1")["label"], "L1");

  // A row that is no conflict (any more) changes nothing and still answers success.
  EXPECT_EQ(resolve(12345, true).kind, ResolveOutcome::Kind::Resolved);
}

// While a change waits as a conflict, server rows reach its local row as they do any other: keeping
// the change shows it on the till at once, not only when the server sends the row back.
TEST_F(ActorAgainstBackend, KeepingMineShowsTheKeptChangeOnTheTillAtOnce) {
  // w-3's label is one that another widget may come to hold.
  shop.files.exec("CREATE UNIQUE INDEX widgets_label ON widgets (label)");
  shop.files.exec("INSERT INTO widgets (id, shop_id, label, price, sync_seq) VALUES ('w-0', 'shop-a', 'mine 0', 1, 1),"
                  " ('w-2', 'shop-a', 'mine 2', 1, 1), ('w-3', 'shop-a', 'mine 3', 1, 1)");
  shop.files.exec(
      "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, base, known_updated_at) VALUES "
      "('shop-a', 'widgets', 'upsert', 'w-0', '{\"id\":\"w-0\",\"label\":\"mine 0\"}', '{\"label\":\"old\"}', 'k'),"
      "('shop-a', 'widgets', 'delete', 'w-1', '{}', NULL, 'k'),"
      "('shop-a', 'widgets', 'upsert', 'w-2', '{\"id\":\"w-2\",\"label\":\"mine 2\"}', '{\"label\":\"old\"}', 'k'),"
      "('shop-a', 'widgets', 'upsert', 'w-3', '{\"id\":\"w-3\",\"label\":\"mine 3\"}', '{\"label\":\"old\"}', 'k')");
  for (std::string id : {"w-0", "w-1", "w-2", "w-3"})
    backend->control("POST", "/push-rules",
                     {{"row_id", id}, {"code", "conflict"}, {"conflict_fields", {"label"}},
                      {"server_row", {{"id", id}, {"shop_id", "shop-a"}, {"label", "theirs " + id}, {"price", 3}, {"sync_seq", 5}}},
                      {"times", 1}});
  activate(kShopA);
  ASSERT_TRUE(eventually([&] { return shop.statuses(kShopA) == "conflict:4"; })) << shop.statuses(kShopA);
  // The server down from here on, and a later unsent edit of w-0, made while its first one waited.
  backend->control("POST", "/faults", {{"route", "push"}, {"kind", "fail"}, {"status", 503}});
  shop.files.exec("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES "
                  "('shop-a', 'widgets', 'upsert', 'w-0', '{\"id\":\"w-0\",\"price\":4}')");

  // Meanwhile the server's rows arrive: w-0 takes the server's label, the deleted w-1 comes back, w-2
  // is removed, and another widget takes the label w-3 is to get back.
  std::vector<SyncEvent> events{
      {"UPDATE", "widgets", json{{"id", "w-0"}, {"label", "theirs w-0"}, {"price", 3}, {"sync_seq", 6}}, {}, "0/2000", ""},
      {"INSERT", "widgets", json{{"id", "w-1"}, {"label", "theirs w-1"}, {"price", 3}, {"sync_seq", 6}}, {}, "0/2000", ""},
      {"DELETE", "widgets", {}, json{{"id", "w-2"}}, "0/2000", ""},
      {"UPDATE", "widgets", json{{"id", "w-3"}, {"label", "theirs w-3"}, {"sync_seq", 6}}, {}, "0/2000", ""},
      {"INSERT", "widgets", json{{"id", "w-4"}, {"label", "mine 3"}, {"sync_seq", 6}}, {}, "0/2000", ""},
  };
  ASSERT_TRUE(manager_send_command(*manager, kShopA, msg::Ingest{events}));
  const std::string rows = "SELECT id || ' ' || label || ' ' || quote(price) || ' ' || sync_seq FROM widgets WHERE id <> 'w-seed' ORDER BY id";
  ASSERT_TRUE(eventually([&] { return shop.files.column("SELECT count(*) FROM widgets WHERE id = 'w-4'") == "1"; }));
  ASSERT_EQ(shop.files.column(rows), "w-0 theirs w-0 4.0 6|w-1 theirs w-1 3.0 6|w-3 theirs w-3 1.0 6|w-4 mine 3 NULL 6");
  // Wait for the ingest's notice to have gone out, so that only the resolutions' notices follow.
  ASSERT_TRUE(eventually([&] {
    clock->advance(50ms);
    std::lock_guard lock(sink->mutex);
    return !sink->changed.empty();
  }));
  {
    std::lock_guard lock(sink->mutex);
    sink->changed.clear();
  }

  auto id_of = [&](const std::string& row) {
    return std::stoll(shop.files.column("SELECT min(id) FROM sync_outbox WHERE row_id = '" + row + "'"));
  };
  for (std::string row : {"w-0", "w-1", "w-2", "w-3"}) EXPECT_EQ(resolve(id_of(row), true).kind, ResolveOutcome::Kind::Resolved);
  // As the replies came: the kept label with the later edit's price over the server's row, the deleted
  // row gone again, the removed row back as the server had it with the kept label over it, and the row
  // the index refuses left as it stood, its change sent all the same.
  EXPECT_EQ(shop.files.column(rows), "w-0 mine 0 4.0 6|w-2 mine 2 3.0 5|w-3 theirs w-3 1.0 6|w-4 mine 3 NULL 6");
  EXPECT_EQ(shop.files.column("SELECT count(*) FROM sync_outbox WHERE status = 'conflict'"), "0");
  ASSERT_TRUE(eventually([&] {
    clock->advance(50ms);
    std::lock_guard lock(sink->mutex);
    return !sink->changed.empty();
  }));
  std::lock_guard lock(sink->mutex);
  EXPECT_EQ(sink->changed.front().second, std::vector<std::string>{"widgets"});
}

TEST_F(ActorAgainstBackend, IngestedChangesKeepUnsentLocalEdits) {
  shop.files.exec("INSERT INTO widgets (id, shop_id, label, price, sync_seq) VALUES ('w-0', 'shop-a', 'local', 1, 1),"
                  " ('w-9', 'shop-a', 'gone soon', 1, 1)");
  shop.files.exec("INSERT INTO sync_meta VALUES ('shop-a', 'readiness', 'full')");
  // The server is down, so the local edit stays unsent while the change arrives.
  backend->control("POST", "/faults", {{"route", "push"}, {"kind", "fail"}, {"status", 503}});
  shop.files.exec("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES "
                  "('shop-a', 'widgets', 'upsert', 'w-0', '{\"id\":\"w-0\",\"label\":\"mine\"}')");
  activate(kShopA);
  ASSERT_TRUE(eventually([&] { return shop.files.column("SELECT attempt_count FROM sync_outbox") == "1"; }));

  std::vector<SyncEvent> events{
      {"UPDATE", "widgets", json{{"id", "w-0"}, {"label", "server"}, {"price", 7}, {"sync_seq", 2}}, {}, "0/2000", ""},
      {"INSERT", "widgets", json{{"id", "w-1"}, {"label", "new"}, {"sync_seq", 1}}, {}, "0/2000", "shop-a"},
      {"INSERT", "widgets", json{{"id", "w-2"}, {"label", "other shop"}}, {}, "0/2000", "shop-b"},
      {"DELETE", "widgets", {}, json{{"id", "w-9"}}, "0/2000", ""},
      {"UPDATE", "sync_outbox", json{{"id", "1"}, {"status", "synced"}}, {}, "0/2000", ""},
  };
  ASSERT_TRUE(manager_send_command(*manager, kShopA, msg::Ingest{events}));
  ASSERT_TRUE(eventually([&] { return shop.files.column("SELECT group_concat(id) FROM widgets") == "w-0,w-1"; }));
  EXPECT_EQ(shop.files.column("SELECT id || ' ' || label || ' ' || quote(price) || ' ' || sync_seq FROM widgets ORDER BY id"),
            "w-0 mine 7.0 2|w-1 new NULL 1");
  EXPECT_EQ(shop.files.column("SELECT status FROM sync_outbox"), "pending");
  // The changed table reaches the pages with the next notice. The rows show before the actor marks the
  // table after its commit, so the clock keeps moving until the notice is due.
  ASSERT_TRUE(eventually([&] {
    clock->advance(50ms);
    std::lock_guard lock(sink->mutex);
    return !sink->changed.empty();
  }));
  std::lock_guard lock(sink->mutex);
  EXPECT_EQ(sink->changed.front().second, std::vector<std::string>{"widgets"});
}

// A code row this till made while another till gave the code to another product: the shop refuses it
// and the till takes it back, writes the shop's row its index had parked in its place, and tells the
// pages; the change sent beside it is taken. The table is the till's alone, so only that can mark it.
TEST_F(ActorAgainstBackend, ARowTheShopRefusesForItsOwnIsTakenBackAndThePagesAreTold) {
  shop.files.exec(
      "CREATE TABLE codes (id TEXT PRIMARY KEY, shop_id TEXT, code TEXT, sync_seq INTEGER NOT NULL DEFAULT 0);"
      "CREATE UNIQUE INDEX codes_code ON codes (code);"
      "INSERT INTO sync_meta VALUES ('shop-a', 'readiness', 'full');"
      "INSERT INTO codes (id, shop_id, code) VALUES ('mine', 'shop-a', 'HXR-601');"
      "INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('codes', 'theirs', 'UNIQUE constraint failed',"
      " '{\"code\":\"HXR-601\",\"id\":\"theirs\",\"shop_id\":\"shop-a\",\"sync_seq\":4}');"
      "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, base) VALUES ('shop-a', 'codes',"
      " 'upsert', 'mine', '{\"code\":\"HXR-601\",\"id\":\"mine\",\"shop_id\":\"shop-a\"}', '{}')");
  shop.add_upserts(kShopA, 0, 1);
  backend->control("POST", "/push-rules", {{"table", "codes"}, {"code", "duplicate_barcode"}, {"times", 1}});
  activate(kShopA);

  ASSERT_TRUE(eventually([&] { return shop.statuses(kShopA) == "failed:1|synced:1"; })) << shop.statuses(kShopA);
  EXPECT_EQ(shop.files.column("SELECT id || ' ' || sync_seq FROM codes"), "theirs 4");
  EXPECT_EQ(shop.files.column("SELECT count(*) FROM sync_rejects"), "0");
  EXPECT_EQ(server_row("w-0")["label"], "L0");
  ASSERT_TRUE(eventually([&] {
    clock->advance(50ms);
    std::lock_guard lock(sink->mutex);
    return std::any_of(sink->changed.begin(), sink->changed.end(), [](const auto& notice) {
      return std::find(notice.second.begin(), notice.second.end(), "codes") != notice.second.end();
    });
  }));
}

TEST_F(ActorAgainstBackend, ActivatingAnotherShopStopsTheFirstActor) {
  activate(kShopA);
  auto first = manager->active_actor();
  ASSERT_TRUE(first);
  activate(kShopA);  // already active: nothing restarts
  EXPECT_EQ(manager->active_actor(), first);

  shop.add_upserts(kShopB, 0, 1);
  activate(kShopB);
  EXPECT_TRUE(first->wait_ended(10s));
  EXPECT_EQ(manager_status(*manager, kShopA), std::nullopt);
  EXPECT_FALSE(manager_send_command(*manager, kShopA, msg::Kick{}));
  ASSERT_TRUE(eventually([&] { return shop.statuses(kShopB) == "synced:1"; })) << shop.statuses(kShopB);
  EXPECT_FALSE(manager->active_actor()->ended());
}

// A page wrote an outbox row and a parked server row nested 100,000 deep: the actor neither crashes
// at start nor on its push. The parked row is left out of the replay, the outbox row is set aside as
// failed, and the rows beside it are sent.
TEST_F(ActorAgainstBackend, DeeplyNestedStoredRowsAreSetAsideAndTheRestIsSent) {
  shop.files.exec("INSERT INTO sync_rejects (table_name, row_id, error, row) VALUES ('widgets', 'w-deep', 'e', '" +
                  deeply_nested_row("w-deep") + "')");
  shop.add_upserts(kShopA, 0, 1);
  shop.files.exec("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES ('shop-a', 'widgets',"
                  " 'upsert', 'w-deep', '" + deeply_nested_row("w-deep") + "')");
  shop.add_upserts(kShopA, 2, 1);
  activate(kShopA);
  ASSERT_TRUE(eventually([&] { return shop.statuses(kShopA) == "failed:1|synced:2"; })) << shop.statuses(kShopA);
  EXPECT_EQ(shop.files.column("SELECT row_id || ' ' || issue_type FROM sync_outbox WHERE status = 'failed'"),
            "w-deep unreadable");
  EXPECT_EQ(server_row("w-0")["label"], "L0");
  EXPECT_EQ(server_row("w-2")["label"], "L2");
  auto pushes = backend->pushes();
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0]["body"]["mutations"].size(), 2u);
  EXPECT_FALSE(manager->active_actor()->ended());
}

// The status counts a change as waiting as soon as the actor meets it, not only after a push that
// worked: offline, the till still says how much it has to send.
TEST_F(ActorAgainstBackend, ChangesThatCannotBeSentYetAreCountedAsPending) {
  activate(kShopA);
  ASSERT_TRUE(eventually([&] {
    auto s = manager_status(*manager, kShopA);
    return s && s->readiness == Readiness::Full;
  }));
  backend->control("POST", "/faults", {{"route", "push"}, {"kind", "fail"}, {"status", 503}, {"times", 100}});
  shop.add_upserts(kShopA, 0, 2);
  EXPECT_TRUE(manager_send_command(*manager, kShopA, msg::Kick{}));
  EXPECT_TRUE(eventually([&] {
    auto s = manager_status(*manager, kShopA);
    return s && s->pending == 2;
  }, 10s)) << manager_status(*manager, kShopA)->pending;
  // The refused push puts its rows back to wait for the next try.
  EXPECT_TRUE(eventually([&] { return shop.statuses(kShopA) == "pending:2"; }, 10s)) << shop.statuses(kShopA);
}

}  // namespace
}  // namespace brenvik::sync::testing
