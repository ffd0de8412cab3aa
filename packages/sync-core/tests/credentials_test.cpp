/*
 * Checks when a token counts as fresh, what swapping or invalidating it does to the version and
 * the watchers, and how a refresh waits for the pages to supply one. Time comes from a
 * ManualClock, so deadlines are reached by advance() and no test sleeps. The refresh tests collect
 * each callback in `results`: an empty vector means the wait is still open, and a nullopt entry
 * means it ended without a token.
 */
#include "brenvik/sync_core/credentials.h"

#include <gtest/gtest.h>

#include "recording_sink.h"

namespace brenvik::sync {
namespace {

using namespace std::chrono_literals;

TEST(Credentials, FreshnessKeepsAOneMinuteMargin) {
  auto clock = std::make_shared<ManualClock>();
  clock->set_now_ms(1'000'000);
  auto creds = new_credentials();
  EXPECT_EQ(token_is_fresh(*creds, *clock), std::nullopt);
  struct Case {
    std::uint64_t expiry;
    bool fresh;
  };
  // With now at 1'000'000, an expiry of 1'060'000 is exactly one minute away and already stale,
  // while one millisecond more is fresh. Zero is fresh although it lies before now.
  const Case cases[] = {{0, true}, {1'060'000, false}, {1'060'001, true}, {1'030'000, false}, {999'999, false}};
  for (const auto& c : cases) {
    swap_credentials(*creds, AccessToken{"t", c.expiry});
    EXPECT_EQ(token_is_fresh(*creds, *clock).has_value(), c.fresh) << c.expiry;
  }
}

TEST(Credentials, SwapReturnsThePreviousValueAndAdvancesTheVersion) {
  auto creds = new_credentials();
  int woken = 0;
  creds->watch([&] { ++woken; });
  EXPECT_EQ(swap_credentials(*creds, AccessToken{"a", 0}), std::nullopt);
  EXPECT_EQ(swap_credentials(*creds, AccessToken{"a", 0}), (AccessToken{"a", 0}));  // same value still wakes
  EXPECT_EQ(woken, 2);
  EXPECT_EQ(creds->version(), 2u);

  invalidate_token(*creds, "other");  // the pages already sent another token: nothing changes
  EXPECT_EQ(woken, 2);
  EXPECT_EQ(creds->version(), 2u);
  // This is the current token, so it is cleared and the watcher wakes; the swap below returning
  // nullopt shows that the holder was left empty.
  invalidate_token(*creds, "a");
  EXPECT_EQ(woken, 3);
  EXPECT_EQ(swap_credentials(*creds, std::nullopt), std::nullopt);
}

class RefreshToken : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<Credentials> creds = new_credentials();
  std::vector<std::optional<std::string>> results;

  void refresh() {
    refresh_token(creds, sink, clock, [this](std::optional<std::string> t) { results.push_back(std::move(t)); });
  }
};

TEST_F(RefreshToken, FreshTokenIsReturnedWithoutAskingThePages) {
  swap_credentials(*creds, AccessToken{"tok", 0});
  refresh();
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{"tok"}));
  EXPECT_EQ(sink->auth_needed, 0);
}

TEST_F(RefreshToken, AsksOnceAndTakesTheFirstFreshToken) {
  refresh();
  refresh();  // a second waiter asks too, and the same token releases both
  EXPECT_EQ(sink->auth_needed, 2);
  clock->advance(5s);
  // Thirty seconds of life is inside the one-minute margin, so this swap releases neither waiter.
  swap_credentials(*creds, AccessToken{"soon-stale", clock->now_ms() + 30'000});
  EXPECT_TRUE(results.empty());
  swap_credentials(*creds, AccessToken{"good", 0});
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{"good", "good"}));
  EXPECT_EQ(sink->auth_needed, 2);
  clock->advance(30s);  // the deadline passing later changes nothing
  EXPECT_EQ(results.size(), 2u);
}

TEST_F(RefreshToken, FailsAtTheDeadlineEvenAfterAStop) {
  refresh();
  clock->advance(10s);
  swap_credentials(*creds, std::nullopt);  // what manager_stop does: wakes, finds nothing, keeps waiting
  EXPECT_TRUE(results.empty());
  // 10 s and 9999 ms are one millisecond short of 20 s, so the deadline counts from the refresh
  // and the swap did not extend it.
  clock->advance(9999ms);
  EXPECT_TRUE(results.empty());
  clock->advance(1ms);
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{std::nullopt}));
  // A callback fires once: a token after the deadline adds no second result.
  swap_credentials(*creds, AccessToken{"late", 0});
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(RefreshToken, ClosedWatchEndsTheWait) {
  refresh();
  creds->close();
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{std::nullopt}));
}

}  // namespace
}  // namespace brenvik::sync
