/*
 * Runs a shop's actor on its own detached thread: start-up restores the state from the database,
 * then a loop alternates between inbox messages, timers and single work units. Only this thread
 * touches ActorState, so it needs no lock; other threads reach the actor through the inbox, the
 * stop signal and the clock's wake-ups. A SyncError from a unit becomes a back-off in after_cycle,
 * while ActorStopped unwinds the loop and ends the thread.
 */
#include <sqlite3.h>

#include <charconv>
#include <condition_variable>
#include <thread>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/meta.h"
#include "brenvik/sync_core/outbox.h"
#include "pool_run.h"

namespace brenvik::sync {
namespace {

constexpr std::string_view kTarget = "brenvik_sync_core::actor";
constexpr std::uint64_t kStaleAfterMs = 1'036'800'000;  // 12 days

std::string tag(const ActorState& s) { return "sync[" + s.shop_id + "]: "; }

// Zero stands for missing, empty, malformed or overflowing text, and callers treat it as no known
// time. The whole text must be digits after one optional plus: "+15" gives 15, "15x" gives 0.
std::uint64_t parse_ms(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 0;
  std::string_view v = *text;
  if (v.front() == '+') v.remove_prefix(1);
  std::uint64_t out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return 0;
  return out;
}

// Runs again from the top after a SyncError, so each step must bear repeating. Rows left in the
// syncing state by an earlier run go back first, before the counts at the end are taken.
void startup(ActorState& s) {
  auto& pool = *s.context->pool;
  with_connection(pool, [&](sqlite3* db) { reset_syncing_rows(db, s.shop_id); });
  auto requeued = with_connection(pool, [&](sqlite3* db) { return requeue_not_writable(db, s.shop_id); });
  if (requeued > 0)
    log::info(kTarget, tag(s) + "retrying " + std::to_string(requeued) + " rows parked as table_not_writable");
  try {
    replay_rejects(pool, s.context->columns);
  } catch (const SyncError& e) {
    // Rows that cannot be replayed must not keep the shop from starting, so this failure is logged
    // and start-up goes on.
    log::warn(kTarget, tag(s) + "replaying skipped rows failed \u2014 " + e.what());
  }
  std::optional<std::string> done, readiness, last_synced, resyncing;
  with_connection(pool, [&](sqlite3* db) {
    done = meta_get(db, s.shop_id, "bootstrap_done");
    readiness = meta_get(db, s.shop_id, "readiness");
    last_synced = meta_get(db, s.shop_id, "last_synced_at");
    resyncing = meta_get(db, s.shop_id, "resyncing");
  });
  const bool bootstrapped = done && *done == "1";
  // Without a stored readiness, a finished download implies full and an unfinished one none.
  if (readiness && !readiness->empty()) s.readiness = readiness_from_str(*readiness);
  else s.readiness = bootstrapped ? Readiness::Full : Readiness::None;
  const std::uint64_t last_synced_at = parse_ms(last_synced);
  bool stale = false;
  if (bootstrapped && last_synced_at != 0) {
    const std::uint64_t now = s.clock().now_ms();
    // A clock set back behind the stored time gives age 0 instead of wrapping to a huge value.
    // Thirteen days are 1,123,200,000 ms and count as stale; exactly twelve days do not.
    const std::uint64_t age = now > last_synced_at ? now - last_synced_at : 0;
    if (age > kStaleAfterMs) {
      stale = true;
      // Stored as well as held in memory, so a restart in the middle of the new download does not
      // take the old data for current.
      with_connection(pool, [&](sqlite3* db) { meta_set(db, s.shop_id, "resyncing", "1"); });
    }
  }
  // The mere presence of the resyncing entry counts, whatever its text, so it has to be deleted,
  // not blanked, once the download is done.
  s.bootstrap = !bootstrapped || resyncing.has_value() || stale;
  s.catch_up = s.top_up = bootstrapped && !s.bootstrap;
  log::info(kTarget, tag(s) + "activated \u2014 readiness " + std::string(readiness_json(s.readiness)) + ", " +
                         (s.bootstrap ? "downloading" : "catching up"));
  auto counts = with_connection(pool, [&](sqlite3* db) { return outbox_counts(db, s.shop_id); });
  s.hub->update_status(change::actor_start(s.readiness, counts.pending, counts.conflicts, last_synced_at));
}

// The thread's body: start-up (tried again every start_retry until it succeeds), then the loop.
class Runner {
 public:
  Runner(ActorState state, InboxReceiver inbox) : s_(std::move(state)), inbox_(std::move(inbox)) {}

  void run() {
    if (!start()) return;
    try {
      loop();
    } catch (const ActorStopped&) {
    }
    log::info(kTarget, tag(s_) + "stopped");
  }

 private:
  bool start() {
    for (;;) {
      try {
        startup(s_);
        return true;
      } catch (const SyncError& e) {
        log::error(kTarget, tag(s_) + "init failed: " + e.what());
      }
      if (!sleep_for(s_.timing().start_retry)) return false;
    }
  }

  // Sleeps on the clock without reading the inbox; false when the stop signal ended the sleep.
  bool sleep_for(Clock::Duration d) {
    struct Wait {
      std::mutex mutex;
      std::condition_variable cv;
      bool fired = false;
    };
    // Shared with the timer callback, which may run after a stop has already ended this function.
    auto w = std::make_shared<Wait>();
    s_.clock().call_after(d, [w] {
      {
        std::lock_guard lock(w->mutex);
        w->fired = true;
      }
      w->cv.notify_all();
    });
    // Registered before the mutex is taken, because on an already stopped signal the callback runs
    // at once on this thread and locks it. Being declared earlier, it is also destroyed after the
    // lock is released, so a callback running on another thread can finish.
    std::stop_callback on_stop(s_.stop.token(), [w] {
      std::lock_guard lock(w->mutex);
      w->cv.notify_all();
    });
    std::unique_lock lock(w->mutex);
    w->cv.wait(lock, [&] { return w->fired || s_.stop.stopped(); });
    return !s_.stop.stopped();
  }

  void loop() {
    for (;;) {
      check_stopped(s_);
      // Messages go first, and one unit runs per turn, so a command waits for at most the unit in
      // progress before it is seen.
      if (auto m = inbox_.try_receive()) {
        handle_command(s_, std::move(*m));
        continue;
      }
      auto now = s_.clock().now();
      if (now >= s_.next_catch_up && !s_.bootstrap) s_.catch_up = true;
      if (now >= s_.next_push) {
        s_.push = true;
        s_.next_push = now + s_.timing().push_every;
      }
      if (now >= s_.next_prune) {
        // Moved on before the attempt, so a failing prune waits a full period instead of repeating
        // on each turn.
        s_.next_prune = now + s_.timing().prune_every;
        try {
          with_connection(*s_.context->pool, [&](sqlite3* db) { prune_synced_rows(db, s_.shop_id); });
        } catch (const SyncError& e) {
          log::warn(kTarget, tag(s_) + "prune failed: " + e.what());
        }
      }
      // Back-off holds back work units only; messages and pruning continue, and a kick or catch-up
      // message can end it early.
      const bool backing_off = s_.retry_at && now < *s_.retry_at;
      if (!backing_off && (s_.push || s_.bootstrap || s_.catch_up || s_.top_up)) {
        std::optional<SyncError> failure;
        try {
          work_cycle(s_);
        } catch (const SyncError& e) {
          failure = e;
        }
        after_cycle(s_, failure);
        continue;
      }
      // Left out while backing off, where work is still due and only postponed.
      if (!backing_off) s_.hub->update_status(change::nothing_due());
      // A catch-up deadline already passed while backing off is left out, so the wait is not a spin
      // until the retry instant.
      Clock::Instant deadline = s_.next_push;
      if (s_.next_catch_up > now) deadline = std::min(deadline, s_.next_catch_up);
      if (backing_off) deadline = std::min(deadline, *s_.retry_at);
      if (deadline <= now) continue;
      arm(deadline);
      auto wake = inbox_.wait(s_.stop.token());
      if (wake == InboxReceiver::Wake::Stopped) throw ActorStopped{};
      if (wake == InboxReceiver::Wake::Closed) return;
    }
  }

  // One clock timer wakes the wait at `deadline`; an earlier timer already armed serves as well.
  void arm(Clock::Instant deadline) {
    auto now = s_.clock().now();
    // With a timer armed for 10 s, a deadline of 15 s needs no new one: the loop wakes at 10 s,
    // finds nothing due and arms again. A nearer deadline adds a timer without cancelling the
    // later one, which costs one spare wake-up.
    if (armed_ && *armed_ > now && *armed_ <= deadline) return;
    armed_ = deadline;
    s_.clock().call_after(deadline - now, inbox_.waker());
  }

  ActorState s_;
  InboxReceiver inbox_;
  std::optional<Clock::Instant> armed_;
};

}  // namespace

Readiness readiness_from_str(std::string_view text) {
  if (text == "core") return Readiness::Core;
  if (text == "catalog") return Readiness::Catalog;
  if (text == "full") return Readiness::Full;
  return Readiness::None;
}

void check_stopped(const ActorState& state) {
  if (state.stop.stopped()) throw ActorStopped{};
}

// Turns the asynchronous token refresh into a blocking call that a stop can interrupt. An answer
// that has arrived wins over a stop signal; an answer without a token becomes a NoAccessToken
// error, which after_cycle retries.
std::string actor_token(ActorState& state) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::optional<std::string> token;
  };
  auto w = std::make_shared<Wait>();
  refresh_token(
      state.context->credentials, state.hub->sink(), state.context->clock,
      [w](std::optional<std::string> token) {
        {
          std::lock_guard lock(w->mutex);
          w->done = true;
          w->token = std::move(token);
        }
        w->cv.notify_all();
      },
      state.context->options.token_wait);
  std::stop_callback on_stop(state.stop.token(), [w] {
    std::lock_guard lock(w->mutex);
    w->cv.notify_all();
  });
  std::unique_lock lock(w->mutex);
  w->cv.wait(lock, [&] { return w->done || state.stop.stopped(); });
  if (!w->done) throw ActorStopped{};
  if (!w->token) throw SyncError::no_access_token();
  return *w->token;
}

SpawnedActor spawn_actor(std::shared_ptr<SyncContext> context, std::string shop_id, std::shared_ptr<StatusHub> hub) {
  auto [sender, receiver] = make_inbox();
  auto stop = StopSender::create();
  ActorState state;
  state.shop_id = std::move(shop_id);
  state.hub = std::move(hub);
  state.stop = stop.subscribe();
  auto now = context->clock->now();
  state.next_catch_up = now + context->options.actor.catch_up_every;
  state.next_push = now + context->options.actor.push_every;
  // Due at once, so the first turn of the loop without a waiting message prunes.
  state.next_prune = now;
  // Moved last, since the deadlines above still read the context.
  state.context = std::move(context);
  auto life = std::make_shared<TaskLife>();
  std::thread([runner = std::make_shared<Runner>(std::move(state), std::move(receiver)), life]() mutable {
    runner->run();
    // The state (and with it the inbox) goes before the end is reported.
    runner.reset();
    life->mark_ended();
  }).detach();
  return {std::move(sender), std::move(stop), std::move(life)};
}

}  // namespace brenvik::sync
