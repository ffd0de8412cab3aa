/*
 * Checks how StatusHub gathers changes to one shop's status and decides when the sink sees them. A
 * change is a function applied to the status; the hub then publishes at once, holds the result
 * back until the throttle has passed, or does nothing if nothing differs. Changed table names take
 * a separate path, collected and handed over on a periodic tick. The manual clock drives both, so
 * advancing it runs whatever has fallen due before the next assertion. The JSON form and the
 * change functions are also tested without the timing.
 */
#include "brenvik/sync_core/status_hub.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brenvik/logging/log.h"
#include "recording_sink.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

using namespace std::chrono_literals;

TEST(SyncStatusJson, NewHubStatusHasEveryKeyInOrder) {
  auto clock = std::make_shared<ManualClock>();
  auto hub = StatusHub::create(std::make_shared<RecordingSink>(), "s\"1", clock);
  // Compared as exact text, so key order counts, and unset optional fields must appear as null
  // instead of being left out.
  EXPECT_EQ(write_sync_status(hub->snapshot()),
            R"({"shopId":"s\"1","phase":"idle","readiness":"none","progress":0,"etaSeconds":null,)"
            R"("startedAt":null,"pending":0,"conflicts":0,"lastSyncedAt":null,"error":null,)"
            R"("errorMessage":null,"retryAt":null,"table":null,"live":false})");

  SyncStatus s;
  s.shop_id = "s1";
  s.phase = SyncPhase::Error;
  s.readiness = Readiness::Catalog;
  s.progress = 40;
  s.eta_seconds = 12;
  s.started_at = 1700000000000;
  s.pending = -1;
  s.conflicts = 2;
  s.last_synced_at = 5;
  s.error = "http_409:c";
  s.error_message = "HTTP 409 c: m";
  s.retry_at = 6;
  s.table = "products";
  s.live = true;
  EXPECT_EQ(write_sync_status(s),
            R"({"shopId":"s1","phase":"error","readiness":"catalog","progress":40,"etaSeconds":12,)"
            R"("startedAt":1700000000000,"pending":-1,"conflicts":2,"lastSyncedAt":5,"error":"http_409:c",)"
            R"("errorMessage":"HTTP 409 c: m","retryAt":6,"table":"products","live":true})");
}

TEST(SyncStatusChanges, SetTheFieldsTheyName) {
  SyncStatus s;
  // A last sync time of 0 means none and becomes an empty optional, while 77 below is kept.
  // Readiness None selects Bootstrapping, and Core selects Syncing.
  change::actor_start(Readiness::None, 3, 1, 0)(s);
  EXPECT_EQ(s.phase, SyncPhase::Bootstrapping);
  EXPECT_EQ(s.last_synced_at, std::nullopt);
  change::actor_start(Readiness::Core, 3, 1, 77)(s);
  EXPECT_EQ(s.phase, SyncPhase::Syncing);
  EXPECT_EQ(s.last_synced_at, 77u);
  // Without a phase argument the failure leaves the phase alone but still sets the error, and that
  // error keeps nothing_due from moving to Ready.
  change::pass_failed("auth", "no access token", 99, std::nullopt)(s);
  EXPECT_EQ(s.phase, SyncPhase::Syncing);
  change::nothing_due()(s);
  EXPECT_EQ(s.phase, SyncPhase::Syncing);  // an error is set
  change::pass_failed("offline", "transport: x", 99, SyncPhase::Offline)(s);
  EXPECT_EQ(s.phase, SyncPhase::Offline);
  // Clears the error, its message and the retry time, which is what lets the next nothing_due
  // reach Ready.
  change::pass_succeeded()(s);
  EXPECT_EQ(s.phase, SyncPhase::Syncing);
  EXPECT_FALSE(s.error || s.error_message || s.retry_at);
  change::nothing_due()(s);
  EXPECT_EQ(s.phase, SyncPhase::Ready);
  // Sets an estimate and a table first, so that their clearing by download_done can be seen.
  change::download_progress(Readiness::Core, 40, 10, "brands")(s);
  change::download_done()(s);
  EXPECT_EQ(s.readiness, Readiness::Full);
  EXPECT_EQ(s.progress, 100);
  EXPECT_FALSE(s.eta_seconds || s.table);
}

class StatusHubTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  // Must stay below clock and sink: members are initialised in the order of declaration, and this
  // one uses both.
  std::shared_ptr<StatusHub> hub = StatusHub::create(sink, "s1", clock);

  // A change of progress alone is minor, so it is subject to the throttle.
  StatusChange progress(std::uint8_t p) {
    return [p](SyncStatus& s) { s.progress = p; };
  }
};

TEST_F(StatusHubTest, ThrottlesMinorChangesAndPublishesMajorOnesAtOnce) {
  struct Step {
    std::chrono::milliseconds after;  // since the previous step
    StatusChange change;
    std::size_t published;  // statuses handed to the sink so far
  };
  // The steps fall at 0, 100, 110, 120, 130, 140, 150, 400, 410 and 420 ms. The last publication
  // before 400 is the major one at 150, so the minor change at 400 is exactly 250 ms later and
  // goes out.
  const Step steps[] = {
      {0ms, progress(10), 1},  // the first change goes out, even a minor one
      {100ms, progress(20), 1},  // held back
      {10ms, change::outbox_counts(3, 0), 2},  // major: out at once, carrying progress 20
      {10ms, change::outbox_counts(2, 0), 3},
      {10ms, change::outbox_counts(2, 0), 3},  // no change at all
      {10ms, [](SyncStatus& s) { s.error_message = "x"; }, 3},  // minor
      {10ms, [](SyncStatus& s) { s.error = "db"; }, 4},  // major
      {250ms, progress(30), 5},  // exactly the throttle: published
      {10ms, change::realtime_live(true), 6},
      {10ms, change::realtime_live(true), 6},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    clock->advance(steps[i].after);
    hub->update_status(steps[i].change);
    EXPECT_EQ(sink->status_count(), steps[i].published) << "step " << i;
  }
  // Entry 1 comes from the step at 110 ms and carries the progress held back at 100. Entry 3 comes
  // from 150 ms and carries the message held back at 140.
  EXPECT_EQ(sink->statuses[1].progress, 20);
  EXPECT_EQ(sink->statuses[1].pending, 3);
  EXPECT_EQ(sink->statuses[3].error_message, "x");
}

TEST_F(StatusHubTest, HeldBackChangeGoesOutOnceTheThrottleHasPassed) {
  hub->update_status(progress(10));
  clock->advance(100ms);
  hub->update_status(progress(20));
  clock->advance(100ms);
  // The wait runs from the publication at 0 ms, not from the latest change: the changes at 100 and
  // 200 share one publication at 250, which carries the newest value, 25.
  hub->update_status(progress(25));
  EXPECT_EQ(sink->status_count(), 1u);
  clock->advance(49ms);
  EXPECT_EQ(sink->status_count(), 1u);
  clock->advance(1ms);  // 250 ms after the last publication
  ASSERT_EQ(sink->status_count(), 2u);
  EXPECT_EQ(sink->statuses[1].progress, 25);
  EXPECT_EQ(hub->snapshot().progress, 25);
  // The trailing publication fires once; with no new change, further time brings nothing.
  clock->advance(1s);
  EXPECT_EQ(sink->status_count(), 2u);

  // A major change that carries the held-back one leaves nothing for the trailing publication.
  hub->update_status(change::outbox_counts(1, 0));
  clock->advance(10ms);
  hub->update_status(progress(30));
  EXPECT_EQ(sink->status_count(), 3u);
  clock->advance(10ms);
  hub->update_status(change::outbox_counts(2, 0));
  ASSERT_EQ(sink->status_count(), 4u);
  EXPECT_EQ(sink->statuses[3].progress, 30);
  clock->advance(1s);
  EXPECT_EQ(sink->status_count(), 4u);
}

TEST_F(StatusHubTest, HeldBackChangesThatCancelOutAreNotPublished) {
  hub->update_status(progress(10));
  clock->advance(50ms);
  hub->update_status(progress(20));
  // Progress is back at the 10 last published. The comparison is made with that published status,
  // so nothing is left to send when the throttle ends.
  hub->update_status(progress(10));
  clock->advance(1s);
  EXPECT_EQ(sink->status_count(), 1u);
}

TEST_F(StatusHubTest, InitialReadinessNeitherPublishesNorLogs) {
  hub->set_initial_readiness(Readiness::None);
  EXPECT_EQ(hub->snapshot().phase, SyncPhase::Bootstrapping);
  hub->set_initial_readiness(Readiness::Catalog);
  EXPECT_EQ(hub->snapshot().phase, SyncPhase::Syncing);
  // Both calls show in the snapshot but never reach the sink.
  EXPECT_EQ(sink->status_count(), 0u);
}

TEST_F(StatusHubTest, NotifierHandsOverChangedTablesSortedOncePerTick) {
  // Without this the tick due at time zero would still be outstanding, and could hand over the
  // tables marked below before the 120 ms interval is measured.
  clock->advance(0ms);  // the first, immediate tick finds nothing
  hub->mark_tables_changed({"products"});  // readiness none: dropped
  hub->mark_tables_changed_always({"products", "products", "brands"});
  clock->advance(119ms);
  EXPECT_TRUE(sink->changed.empty());
  clock->advance(1ms);
  ASSERT_EQ(sink->changed.size(), 1u);
  EXPECT_EQ(sink->changed[0].first, "s1");
  EXPECT_EQ(sink->changed[0].second, (std::vector<std::string>{"brands", "products"}));

  hub->set_initial_readiness(Readiness::Core);
  // Sorting is by character code, so the capital in Alpha comes before alpha, and the two count as
  // different tables.
  hub->mark_tables_changed({"zeta", "Alpha", "alpha"});
  clock->advance(120ms);
  ASSERT_EQ(sink->changed.size(), 2u);
  EXPECT_EQ(sink->changed[1].second, (std::vector<std::string>{"Alpha", "alpha", "zeta"}));
  // A hand-over empties the collected set, and a tick with an empty set does not call the sink.
  clock->advance(120ms);
  EXPECT_EQ(sink->changed.size(), 2u);

  // Once the hub is released nothing more is reported, and the notifier stops.
  hub->mark_tables_changed({"late"});
  // Drops the test's only reference to the hub while a table is still waiting. That table is never
  // delivered, and the absence of pending timers shows that the notifier has not armed itself
  // again.
  hub.reset();
  clock->advance(1s);
  EXPECT_EQ(sink->changed.size(), 2u);
  EXPECT_EQ(clock->pending_timers(), 0u);
}

TEST_F(StatusHubTest, PhaseOrReadinessMovesAreLoggedOnce) {
  // Used only for its directory, which holds the log file.
  TestDb files;
  log::init_file_output(files.dir, "log.txt");
  // Writes no line itself, but sets the Bootstrapping/None that the first logged move starts from.
  hub->set_initial_readiness(Readiness::None);
  hub->update_status(change::download_progress(Readiness::Core, 40, std::nullopt, "products"));
  hub->update_status(change::download_progress(Readiness::Core, 40, std::nullopt, "products"));  // no change
  hub->update_status(change::pass_failed("offline", "transport: refused", 5, SyncPhase::Offline));
  hub->update_status(change::outbox_counts(1, 0));  // neither phase nor readiness: no line
  // Closed before reading, so the file is complete when it is opened below.
  log::close_file_output();
  std::ifstream in(files.dir / "log.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines;
  // Cuts off the log prefix so that each line starts at "sync[". If the marker were missing, npos
  // + 2 would wrap to 1 and leave nearly the whole line, which the comparison then rejects.
  for (std::string line; std::getline(text, line);) lines.push_back(line.substr(line.find("] sync[") + 2));
  EXPECT_EQ(lines, (std::vector<std::string>{"sync[s1]: Bootstrapping/None \u2192 Syncing/Core (40%)",
                                             "sync[s1]: Syncing/Core \u2192 Offline/Core (40%, transport: refused)"}));
  EXPECT_NE(text.str().find("[brenvik_sync_core::status][INFO]"), std::string::npos);
}

}  // namespace
}  // namespace brenvik::sync
