// Frame reading, batch effects, the subscribe message, the back-off and the token rule of the
// realtime client, without a connection.
#include <gtest/gtest.h>

#include "brenvik/sync_core/realtime.h"

namespace brenvik::sync {
namespace {

// Puts the lsn inside the inner event object, where the position of an event is read from. Both
// arguments are spliced in unescaped, so a quote or backslash in them would break the JSON.
std::string ev(const std::string& kind, const std::string& lsn) {
  return R"({"type":"event","event":{"event":")" + kind + R"(","table":"t","row":{"id":"a"},"lsn":")" + lsn + R"("}})";
}

// The position moves 0/1, 0/A, 0/B, 0/C as the frames are taken in turn. The ready frame raises
// both flags but adds no entry to events, which leaves two.
TEST(RealtimeBatch, EventsReadyAndPositionInFrameOrder) {
  std::string last = "0/1";
  auto fx = read_batch({ev("UPDATE", "0/A"), R"({"type":"ready","lsn":"0/B"})", ev("INSERT", "0/C")}, last);
  ASSERT_EQ(fx.events.size(), 2u);
  EXPECT_EQ(fx.events[0].lsn, "0/A");
  EXPECT_EQ(fx.events[1].lsn, "0/C");
  EXPECT_TRUE(fx.catch_up);
  EXPECT_TRUE(fx.ready);
  EXPECT_EQ(last, "0/C");
}

TEST(RealtimeBatch, PositionRules) {
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    std::string last_after;
    std::size_t events;
    bool catch_up, ready;
  };
  // Each row starts at 0/1. In the REFRESH row the position passes 0/2 and 0/3 and is then
  // emptied; REFRESH's own 0/4 is not kept and it is not counted as an event. In the array row the
  // parts go by place: ready moves to 0/7, then the event's fifth element moves to 0/8.
  const Case cases[] = {
      {"ready without lsn keeps the position", {R"({"type":"ready"})", R"({"type":"ready","lsn":""})"}, "0/1", 0, true, true},
      {"REFRESH after two events", {ev("UPDATE", "0/2"), ev("DELETE", "0/3"), ev("REFRESH", "0/4")}, "", 2, true, false},
      {"resync_required empties", {ev("UPDATE", "0/2"), R"({"type":"resync_required"})"}, "", 1, true, false},
      {"event null or missing", {R"({"type":"event","event":null,"lsn":"0/9"})", R"({"type":"event"})"}, "0/1", 0, false, false},
      {"top-level lsn plays no part", {R"({"type":"event","lsn":"0/9","event":{"event":"UPDATE","table":"t"}})"}, "0/1", 1, false, false},
      {"array form", {R"(["ready","0/7"])", R"(["event","",["UPDATE","t",null,null,"0/8"]])"}, "0/8", 1, true, true},
      {"other types do nothing", {R"({"type":"pong","lsn":"0/9"})", R"({"type":"error","error":{}})"}, "0/1", 0, false, false},
  };
  for (const auto& c : cases) {
    // read_batch updates the position in place, so every case needs a fresh one.
    std::string last = "0/1";
    auto fx = read_batch(c.frames, last);
    EXPECT_EQ(last, c.last_after) << c.name;
    EXPECT_EQ(fx.events.size(), c.events) << c.name;
    EXPECT_EQ(fx.catch_up, c.catch_up) << c.name;
    EXPECT_EQ(fx.ready, c.ready) << c.name;
  }
}

TEST(RealtimeBatch, RefusedFramesAreSkippedForTheActor) {
  // A ready frame may leave its lsn out or send it empty, as the cases above show, but null is
  // refused. So are repeated keys, text after the closing brace, a fourth array element and an
  // event without its kind.
  const char* refused[] = {
      "not json",
      R"({"lsn":"0/5"})",
      R"({"type":"ready","lsn":null})",
      R"({"type":"ready","type":"ready"})",
      R"({"type":"ready"} x)",
      R"([])",
      R"(["ready","0/1",null,1])",
      R"({"type":5})",
      R"("ready")",
      R"({"type":"event","event":{"table":"t"}})",
      R"({"type":"event","event":{"event":"UPDATE","lsn":"0/1","lsn":"0/2"}})",
  };
  for (const char* text : refused) {
    // The same text goes through both entry points: read_server_msg throws, while read_batch
    // swallows the failure and leaves flags, events and position as they were.
    EXPECT_THROW(read_server_msg(text), EventReadError) << text;
    std::string last = "0/1";
    auto fx = read_batch({text}, last);
    EXPECT_FALSE(fx.ready || fx.catch_up || !fx.events.empty()) << text;
    EXPECT_EQ(last, "0/1") << text;
  }
  // Only the outermost "type" decides: the nested one with the number 2 belongs to an unknown key
  // and is passed over, as is the surrounding white space.
  EXPECT_EQ(read_server_msg(R"( {"other":[1,{"type":2}],"type":"ready"} )").type, "ready");
}

TEST(RealtimeBatch, BadFramesCostOnlyThemselves) {
  // In order: a byte that is not valid UTF-8, 60,000 opening brackets that could exhaust the stack
  // of a parser recursing without a limit, a key repeated in the event, one repeated in the row,
  // and a number beyond the range of a double.
  const std::string bad[] = {
      R"({"type":"event","event":{"event":"UPDATE","table":"t","row":")" "\xff" R"("}})",
      R"({"type":"event","event":{"event":"UPDATE","table":"t","row":{"v":)" + std::string(60000, '[') + "}}}",
      R"({"type":"event","event":{"event":"UPDATE","event":"DELETE","table":"t"}})",
      R"({"type":"event","event":{"event":"UPDATE","table":"t","row":{"id":"a","id":"b"}}})",
      R"({"type":"event","event":{"event":"UPDATE","table":"t","row":{"n":1e999}}})",
  };
  for (const auto& frame : bad) {
    std::string last = "0/1";
    BatchEffects fx;
    // The bad frame comes first, so the INSERT arrives only if reading carries on after it. The
    // message is cut to 80 characters because one frame is over 60,000 long.
    ASSERT_NO_THROW(fx = read_batch({frame, ev("INSERT", "0/2")}, last)) << frame.substr(0, 80);
    ASSERT_EQ(fx.events.size(), 1u) << frame.substr(0, 80);
    EXPECT_EQ(fx.events[0].event, "INSERT");
    EXPECT_EQ(last, "0/2");
  }
}

TEST(Realtime, SubscribeMessageIsCompactWithSortedKeys) {
  // An empty position is still sent as an empty string, not left out.
  EXPECT_EQ(subscribe_message("", "shop-1"), R"({"last_lsn":"","shop_id":"shop-1","tables":[],"type":"subscribe"})");
  EXPECT_EQ(subscribe_message("16/B2", "a\"b"), R"({"last_lsn":"16/B2","shop_id":"a\"b","tables":[],"type":"subscribe"})");
}

TEST(Realtime, BackoffDoublesToItsCapWithWallClockJitter) {
  struct Case {
    std::uint64_t mod;
    std::vector<long> waits;
  };
  // The waits fit min(1000 * 2^n, 30000) * (800 + mod) / 1000. With mod 399 and n = 5, 32000 is
  // capped to 30000 and then scaled to 35970, so jitter comes after the cap and may exceed it.
  const Case cases[] = {
      {200, {1000, 2000, 4000, 8000, 16000, 30000, 30000}},
      {0, {800, 1600, 3200, 6400, 12800, 24000, 24000}},
      {399, {1199, 2398, 4796, 9592, 19184, 35970, 35970}},
  };
  for (const auto& c : cases)
    for (std::uint32_t n = 0; n < c.waits.size(); ++n)
      EXPECT_EQ(realtime_backoff(n, 1'700'000'000'000 + c.mod).count(), c.waits[n]) << c.mod << " n=" << n;
  // A huge attempt count must still give the cap; doubling that many times without a bound would
  // overflow.
  EXPECT_EQ(realtime_backoff(UINT32_MAX, 200).count(), 30000);
  // A 10 ms unit with the lowest jitter gives 8 ms, which the floor lifts to 250.
  RealtimeTiming tiny{.backoff_unit = std::chrono::milliseconds(10), .backoff_floor = std::chrono::milliseconds(250)};
  EXPECT_EQ(realtime_backoff(0, 0, tiny).count(), 250);
}

TEST(Realtime, TokenIsPercentEncodedInTheQuery) {
  // A space must become %20 and a literal plus %2B, since many query readers turn a bare plus into
  // a space.
  EXPECT_EQ(realtime_connect_address("ws://h/v1/realtime/ws", "a b&c=d/+%"),
            "ws://h/v1/realtime/ws?token=a%20b%26c%3Dd%2F%2B%25");
  EXPECT_EQ(realtime_connect_address("ws://h/v1/realtime/ws", "eyJ.x-_~"), "ws://h/v1/realtime/ws?token=eyJ.x-_~");
}

TEST(Realtime, OnlyAnUpgradeRefusedWith401DropsTheToken) {
  EXPECT_TRUE(failure_rejects_token({"HTTP 401", 401u}));
  EXPECT_FALSE(failure_rejects_token({"HTTP 403", 403u}));
  // No status means that the failure came without an HTTP refusal, so it says nothing about the
  // token.
  EXPECT_FALSE(failure_rejects_token({"Connection refused (127.0.0.1:4010)", std::nullopt}));
  EXPECT_FALSE(failure_rejects_token({"closed before ready", std::nullopt}));
}

TEST(Realtime, SessionOutcome) {
  EXPECT_EQ(realtime_session_outcome(true), std::nullopt);
  EXPECT_EQ(realtime_session_outcome(false), "closed before ready");
}

}  // namespace
}  // namespace brenvik::sync
