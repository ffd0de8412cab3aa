// The actor's own rules without a backend: the retry policy, the messages' effect on the flags, the
// resync request and the start-up housekeeping.
#include <gtest/gtest.h>

#include <future>

#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/meta.h"
#include "backend_fixture.h"
#include "recording_sink.h"

namespace brenvik::sync::testing {
namespace {

using namespace std::chrono_literals;

// Most tests here drive a hand-built ActorState on the test's own thread, so each flag can be read
// right after the call. Those that need a running actor start one through activate_shop on the
// same manager and database.
class ActorRules : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = db::Pool::open(shop.files.dir / "shop.db", db::shop_pool_options());
    SyncEngineOptions options;
    options.clock = clock;
    manager = configure_sync_manager(pool, {"http://127.0.0.1:9", {}, {}}, sink, options);
    state.shop_id = "s";
    state.context = manager->context();
    state.hub = StatusHub::create(sink, "s", clock);
    // Far enough off that an Ingest pulling it in to 30 s shows.
    state.next_catch_up = clock->now() + 300s;
  }
  void TearDown() override {
    // Null unless a test activated a shop and left it running. The actor has to end before the
    // pool it works with is closed.
    if (auto life = manager->active_actor()) {
      manager_stop(*manager);
      EXPECT_TRUE(life->wait_ended(10s));
    }
    pool->close();
  }

  ShopFiles shop;
  std::shared_ptr<db::Pool> pool;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<SyncManager> manager;
  ActorState state;
};

TEST_F(ActorRules, RetryDelaysFollowTheKindOfFailure) {
  clock->set_now_ms(1'000'000);  // jitter = now_ms % (m * 300 + 1)
  struct Case {
    SyncError error;
    std::uint32_t attempts_before;
    Clock::Duration delay;
    std::string code;
    SyncPhase phase;
  };
  // At 1,000,000 ms the jitter is 537 ms for a 2 s base (m = 2, modulus 601) and 9,945 ms for a 60
  // s base (modulus 18001), so the delays are 2,537 and 69,945 ms. The 5 s and 300 s delays carry
  // no jitter. The two high attempt counts, 5 and the largest possible, both expect the 60 s base.
  const Case cases[] = {
      {SyncError::http(401, "invalid_token", "no"), 0, 5s, "http_401:invalid_token", SyncPhase::Bootstrapping},
      {SyncError::no_access_token(), 0, 5s, "auth", SyncPhase::Bootstrapping},
      {SyncError::http(404, "not_found", "x"), 0, 300s, "http_404:not_found", SyncPhase::Error},
      {SyncError::http(429, "slow", "x"), 0, 2s + 1000000ms % 601, "http_429:slow", SyncPhase::Error},
      {SyncError::transport("down"), 5, 60s + 1000000ms % 18001, "offline", SyncPhase::Offline},
      {SyncError::db("locked"), 0xFFFFFFFF, 60s + 1000000ms % 18001, "db", SyncPhase::Error},
  };
  for (const auto& c : cases) {
    state.hub->set_initial_readiness(Readiness::None);
    // Clears the error of the case before, so each status checked below comes from its own
    // failure.
    state.hub->update_status(change::pass_succeeded());
    // A new token for each case, since the 401 case leaves the stored one unusable.
    swap_credentials(*state.context->credentials, AccessToken{"tok", 0});
    state.last_token = "tok";
    state.attempts = c.attempts_before;
    after_cycle(state, c.error);
    // The manual clock stands still between the call and this check, so the delay can be compared
    // exactly.
    EXPECT_EQ(*state.retry_at - clock->now(), c.delay) << c.error.what();
    auto status = state.hub->snapshot();
    EXPECT_EQ(status.error, c.code);
    EXPECT_EQ(status.phase, c.phase) << c.error.what();
    EXPECT_EQ(status.retry_at, clock->now_ms() + std::chrono::duration_cast<std::chrono::milliseconds>(c.delay).count());
    const bool invalidated = !token_is_fresh(*state.context->credentials, *clock);
    // Only the 401 spends the token; the missing-token error has the same 5 s delay but leaves it
    // fresh.
    EXPECT_EQ(invalidated, c.error.kind() == SyncError::Kind::Http && c.error.status() == 401);
  }
  // The last case started at the largest value: the count stays there instead of wrapping to 0,
  // which would restart the short delays.
  EXPECT_EQ(state.attempts, 0xFFFFFFFFu);
  after_cycle(state, std::nullopt);
  EXPECT_EQ(state.attempts, 0u);
  EXPECT_FALSE(state.retry_at);
  EXPECT_EQ(state.hub->snapshot().error, std::nullopt);
}

TEST_F(ActorRules, MessagesSetTheFlags) {
  state.push = false;
  state.attempts = 3;
  state.retry_at = clock->now() + 60s;
  handle_command(state, msg::Kick{});
  EXPECT_TRUE(state.push);
  // A Kick makes the retry due now but keeps the attempt count, so another failure does not start
  // again from the shortest delay.
  EXPECT_EQ(state.retry_at, clock->now());
  EXPECT_EQ(state.attempts, 3u);

  state.bootstrap = true;
  handle_command(state, msg::CatchUp{});
  // The pending full download makes a catch-up needless, so the flag stays down, yet the wait and
  // the attempt count are still cleared.
  EXPECT_FALSE(state.catch_up);
  EXPECT_FALSE(state.retry_at);
  EXPECT_EQ(state.attempts, 0u);
  state.bootstrap = false;
  handle_command(state, msg::CatchUp{});
  EXPECT_TRUE(state.catch_up);

  // An applied Ingest brings the catch-up within 30 s; a REFRESH applies nothing and asks for a
  // full download instead.
  handle_command(state, msg::Ingest{{{"UPDATE", "widgets", nlohmann::json{{"id", "w"}, {"label", "x"}}, {}, "", ""}}});
  EXPECT_EQ(state.next_catch_up, clock->now() + 30s);
  EXPECT_EQ(shop.files.column("SELECT label FROM widgets"), "x");
  // Set so that the REFRESH has a top-up and its plan to cancel.
  state.top_up = true;
  state.plan = PlanProgress{};
  state.plan->plan.topup = true;
  handle_command(state, msg::Ingest{{{"UPDATE", "widgets", nlohmann::json{{"id", "v"}}, {}, "", ""},
                                     {"REFRESH", "", {}, {}, "", ""}}});
  // Row v stands before the REFRESH in the same batch and is still not written; the one row is w
  // from the first Ingest.
  EXPECT_EQ(shop.files.column("SELECT count(*) FROM widgets"), "1");
  EXPECT_TRUE(state.bootstrap);
  EXPECT_FALSE(state.catch_up || state.top_up || state.plan);
  EXPECT_EQ(shop.files.column("SELECT key || '=' || value FROM sync_meta"), "resyncing=1");

  // A full download already pending: a second request changes nothing.
  shop.files.exec("DELETE FROM sync_meta");
  // The bootstrap flag is still up from the REFRESH, and the emptied table would show a resyncing
  // mark written again.
  handle_command(state, msg::Resync{});
  EXPECT_EQ(shop.files.column("SELECT count(*) FROM sync_meta"), "0");
}

TEST_F(ActorRules, StartUpPutsRowsBackAndDecidesWhatToDownload) {
  shop.files.exec(
      "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status, issue_type) VALUES"
      " ('s', 'widgets', 'upsert', 'a', '{}', 'syncing', NULL), ('s', 'widgets', 'upsert', 'b', '{}', 'failed', "
      "'table_not_writable'), ('s', 'widgets', 'upsert', 'c', '{}', 'conflict', 'conflict');"
      "INSERT INTO sync_meta VALUES ('s', 'bootstrap_done', '1'), ('s', 'readiness', 'catalog'),"
      " ('s', 'last_synced_at', '" + std::to_string(clock->now_ms() - 1'036'800'001) + "')");
  // No token and no server: the push waits for a token, which is all this needs.
  activate_shop(*manager, "s");
  // Pending are a, caught mid-send, and b, failed as not writable. The conflict c is not put back,
  // as it waits for a resolution.
  ASSERT_TRUE(eventually([&] { return manager_status(*manager, "s")->pending == 2; }));
  auto status = *manager_status(*manager, "s");
  EXPECT_EQ(status.readiness, Readiness::Catalog);
  EXPECT_EQ(status.conflicts, 1);
  EXPECT_EQ(status.last_synced_at, clock->now_ms() - 1'036'800'001);
  EXPECT_EQ(shop.files.column("SELECT status || coalesce(issue_type, '-') FROM sync_outbox ORDER BY id"),
            "pending-|pending-|conflictconflict");
  // The limit is 12 days, 1,036,800,000 ms, and the stored time is 1 ms older, so a full download
  // is asked for.
  EXPECT_EQ(shop.files.column("SELECT value FROM sync_meta WHERE key = 'resyncing'"), "1");  // 12 days and 1 ms
}

TEST_F(ActorRules, TheStatusCountsTheOutboxBeforeTheActorHasStarted) {
  shop.files.exec(
      "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status, issue_type) VALUES"
      " ('s', 'widgets', 'upsert', 'a', '{}', 'pending', NULL),"
      " ('s', 'widgets', 'upsert', 'c', '{}', 'conflict', 'conflict'),"
      " ('t', 'widgets', 'upsert', 'd', '{}', 'pending', NULL)");
  // The actor's start writes, so it waits behind this transaction; the activation only reads.
  shop.files.exec("BEGIN IMMEDIATE");
  auto status = activate_shop(*manager, "s");
  shop.files.exec("COMMIT");
  // The row of shop t is left out; counting it would give 2.
  EXPECT_EQ(status.pending, 1);
  EXPECT_EQ(status.conflicts, 1);
}

TEST_F(ActorRules, AResolutionQueuedBehindWorkIsDroppedWhenTheShopStops) {
  shop.add_upserts("s", 0, 1);
  activate_shop(*manager, "s");
  // Without a token the push waits for one; the resolution queues behind it.
  ASSERT_TRUE(eventually([&] {
    // The actor's thread reports to the sink, so the count is read under its lock.
    std::lock_guard lock(sink->mutex);
    return sink->auth_needed > 0;
  }));
  // The reply holds this by reference, so it must outlive the call. A promise can be set only
  // once, so a second answer would throw.
  std::promise<ResolveOutcome> outcome;
  auto answered = outcome.get_future();
  ASSERT_TRUE(manager_send_command(*manager, "s", msg::ResolveConflict{1, true, ReplySender([&](ResolveOutcome o) {
                                                                          outcome.set_value(std::move(o));
                                                                        })}));
  // Taken before the stop, so that the actor's end can still be waited for afterwards.
  auto life = manager->active_actor();
  manager_stop(*manager);
  ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
  // The sender is told its request was dropped instead of being left waiting for an answer.
  EXPECT_EQ(answered.get().kind, ResolveOutcome::Kind::Dropped);
  EXPECT_TRUE(life->wait_ended(10s));
  EXPECT_FALSE(manager_send_command(*manager, "s", msg::Kick{}));
  // The unsent change survives the stop and is still there to be sent later.
  EXPECT_EQ(shop.statuses("s"), "pending:1");
}

}  // namespace
}  // namespace brenvik::sync::testing
