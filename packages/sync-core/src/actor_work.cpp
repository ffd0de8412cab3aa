/*
 * Chooses and runs one unit of work per call, pushes the outbox, and turns the outcome into the
 * next retry time and status. A push loads a batch, marks it as syncing, sends it and applies the
 * results, with the database released while the request is on its way. Units signal failure by
 * throwing; their flags in ActorState stay set, so the same work is tried again once after_cycle's
 * delay has passed.
 */
#include <sqlite3.h>

#include <cstdio>
#include <limits>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/api.h"
#include "brenvik/sync_core/outbox.h"
#include "pool_run.h"

namespace brenvik::sync {
namespace {

constexpr std::string_view kWorkTarget = "brenvik_sync_core::actor::work";

// The short code given to the status: an HTTP failure keeps its number and server code, as in
// "http_403:forbidden", and the other kinds map to one fixed word.
std::string failure_code(const SyncError& e) {
  switch (e.kind()) {
    case SyncError::Kind::Http: return "http_" + std::to_string(e.status()) + ":" + e.code();
    case SyncError::Kind::Transport: return "offline";
    case SyncError::Kind::Decode: return "decode";
    case SyncError::Kind::NoAccessToken: return "auth";
    case SyncError::Kind::Db: return "db";
  }
  return "db";
}

// Seconds with the unit behind them and no trailing zeros: 5s, 2.345s, 60.1s.
std::string seconds_text(Clock::Duration d) {
  // Nine fixed decimals guarantee a point, which stops the trimming: 60 s is "60.000000000", loses
  // its zeros down to "60." and then the point, never the zero of 60.
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld.%09lld", static_cast<long long>(ns / 1'000'000'000),
                static_cast<long long>(ns % 1'000'000'000));
  std::string text = buf;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text + "s";
}

}  // namespace

void push_unit(ActorState& s) {
  auto& pool = *s.context->pool;
  auto counts = with_connection(pool, [&](sqlite3* db) { return outbox_counts(db, s.shop_id); });
  // Published before the push too: when it fails (offline), the status still says what waits.
  s.hub->update_status(change::outbox_counts(counts.pending, counts.conflicts));
  if (counts.pending == 0) {
    s.push = false;
    return;
  }
  // Kept in the state so that after_cycle can invalidate the very token that was refused.
  s.last_token = actor_token(s);
  auto batch = with_connection(pool, [&](sqlite3* db) { return load_pending_batch(db, s.shop_id); });
  // A full batch keeps the push going even when some of its rows were set aside.
  const bool full = static_cast<std::int64_t>(batch.size()) == kPushBatchSize;
  batch = with_connection(pool, [&](sqlite3* db) { return set_aside_unreadable(db, std::move(batch)); });
  if (batch.empty()) {
    // If a full batch was set aside whole, the next pass loads the rows behind it; a short one
    // means the outbox has been read to its end.
    s.push = full;
  } else {
    nlohmann::json body = with_connection(pool, [&](sqlite3* db) {
      // Marked before anything is sent, so rows whose fate is unknown after a crash can be
      // recognised and put back by startup().
      mark_batch_syncing(db, batch);
      return push_body(to_push_mutations(batch), load_batch_turns(db, batch));
    });
    std::vector<PushResult> results;
    try {
      auto answer = api_send(*s.context->http, s.context->api_base, s.shop_id, {"push", {}, s.last_token, body}, s.stop.token());
      results = read_push_response(answer);
    } catch (const SyncError& failure) {
      // A send cut short by the stop is no failure of the rows, so the check comes before they are
      // requeued.
      check_stopped(s);
      with_connection(pool, [&](sqlite3* db) { requeue_failed_batch(db, batch, failure); });
      throw;
    }
    // Stopped while the answer was on its way: the rows stay 'syncing' until the next start puts
    // them back, and the server takes the same batch again without writing it twice.
    std::vector<std::string> changed;
    with_connection(pool, [&](sqlite3* db) {
      run_unless_stopped(s.stop, [&] { changed = apply_push_results(db, s.context->columns, batch, results); });
    });
    if (!changed.empty()) s.hub->mark_tables_changed(changed);
    s.push = full;
  }
  counts = with_connection(pool, [&](sqlite3* db) { return outbox_counts(db, s.shop_id); });
  s.hub->update_status(change::outbox_counts(counts.pending, counts.conflicts));
}

// The order is the priority: a push still in progress holds back downloads, and a catch-up runs
// only when no download is pending.
void work_cycle(ActorState& s) {
  if (s.push) return push_unit(s);
  if (s.bootstrap) return bootstrap_unit(s);
  if (s.catch_up) return catch_up_unit(s);
  if (s.top_up) return top_up_unit(s);
}

void after_cycle(ActorState& s, const std::optional<SyncError>& failure) {
  if (!failure) {
    s.attempts = 0;
    s.retry_at.reset();
    s.hub->update_status(change::pass_succeeded());
    return;
  }
  const SyncError& e = *failure;
  // Stops at the maximum, as wrapping to 0 would bring back the shortest delay.
  if (s.attempts < std::numeric_limits<std::uint32_t>::max()) ++s.attempts;
  const auto unit = s.timing().retry_unit;
  Clock::Duration delay;
  const bool http = e.kind() == SyncError::Kind::Http;
  if (http && e.status() == 401) {
    delay = 5 * unit;
    invalidate_token(*s.context->credentials, s.last_token);
  } else if (e.kind() == SyncError::Kind::NoAccessToken) {
    delay = 5 * unit;
  } else if (http && e.status() >= 400 && e.status() <= 499 && e.status() != 408 && e.status() != 429) {
    // Other 4xx answers are refusals that the same request would most likely meet again, hence the
    // long wait; 408 and 429 are temporary and take the growing delay below.
    delay = 300 * unit;
  } else {
    // Doubles from 2 units and is capped at 60: attempt 1 gives 2, attempt 5 gives 32, attempt 6
    // would give 64 and becomes 60. The jitter adds up to 30 percent, taken from the clock: for m
    // = 2 it is 0 to 600 ms, so with a one-second unit a remainder of 345 waits 2.345 s.
    const std::uint64_t m = std::min<std::uint64_t>(std::uint64_t{1} << std::min<std::uint32_t>(s.attempts, 6), 60);
    const std::uint64_t jitter_ms = s.clock().now_ms() % (m * 300 + 1);
    delay = static_cast<Clock::Duration::rep>(m) * unit +
            std::chrono::duration_cast<Clock::Duration>(unit * static_cast<Clock::Duration::rep>(jitter_ms) / 1000);
  }
  log::warn(kWorkTarget, "sync[" + s.shop_id + "]: " + e.what() + " \u2014 retry in " + seconds_text(delay) +
                             " (attempt " + std::to_string(s.attempts) + ")");
  s.retry_at = s.clock().now() + delay;
  // Token failures leave the phase unset.
  std::optional<SyncPhase> phase;
  if (e.kind() == SyncError::Kind::Transport) phase = SyncPhase::Offline;
  else if (!(http && e.status() == 401) && e.kind() != SyncError::Kind::NoAccessToken) phase = SyncPhase::Error;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
  // Whole seconds and the remainder are converted apart: 2.345 s adds 2000 and 345 ms.
  const std::uint64_t retry_ms = s.clock().now_ms() + static_cast<std::uint64_t>(ns / 1'000'000'000) * 1000 +
                                 static_cast<std::uint64_t>(ns % 1'000'000'000) / 1'000'000;
  s.hub->update_status(change::pass_failed(failure_code(e), e.what(), retry_ms, phase));
}

}  // namespace brenvik::sync
