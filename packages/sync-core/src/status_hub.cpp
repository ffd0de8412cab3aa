/*
 * Keeps one shop's sync status and its set of changed tables under one mutex, and reports both to
 * the sink. Status changes go through update_status, which publishes major ones at once and holds
 * minor ones back for a single trailing publication. Changed tables are gathered and sent by a
 * tick that schedules its successor. Timers hold weak pointers, so they do not keep the hub alive,
 * and the sink is called without the lock.
 */
#include "brenvik/sync_core/status_hub.h"

#include "brenvik/logging/log.h"

namespace brenvik::sync {
namespace {

constexpr std::string_view kTarget = "brenvik_sync_core::status";

std::string transition_line(const SyncStatus& old, const SyncStatus& now) {
  std::string line = "sync[";
  line.append(now.shop_id).append("]: ");
  line.append(phase_log_name(old.phase)).append("/").append(readiness_log_name(old.readiness));
  line.append(" \u2192 ");
  line.append(phase_log_name(now.phase)).append("/").append(readiness_log_name(now.readiness));
  line.append(" (").append(std::to_string(now.progress)).append("%");
  if (now.error_message) line.append(", ").append(*now.error_message);
  line.append(")");
  return line;
}

}  // namespace

StatusHub::StatusHub(std::shared_ptr<SyncEventSink> sink, std::string shop_id, std::shared_ptr<Clock> clock,
                     StatusHubTiming timing)
    : sink_(std::move(sink)), shop_id_(std::move(shop_id)), clock_(std::move(clock)), timing_(timing) {
  status_.shop_id = shop_id_;
  // Dated one throttle back, so that even a minor first change is published without delay.
  last_publication_ = clock_->now() - std::chrono::duration_cast<Clock::Duration>(timing_.throttle);
}

std::shared_ptr<StatusHub> StatusHub::create(std::shared_ptr<SyncEventSink> sink, std::string shop_id,
                                             std::shared_ptr<Clock> clock, StatusHubTiming timing) {
  std::shared_ptr<StatusHub> hub(new StatusHub(std::move(sink), std::move(shop_id), std::move(clock), timing));
  // The first tick is immediate; each next one comes a period after the previous one ran.
  std::weak_ptr<StatusHub> weak = hub;
  hub->clock_->call_after(Clock::Duration::zero(), [weak] { notifier_tick(weak); });
  return hub;
}

SyncStatus StatusHub::snapshot() {
  std::lock_guard lock(mutex_);
  return status_;
}

// Publishes nothing by itself, like set_initial_counts; the values go out with the next published
// change.
void StatusHub::set_initial_readiness(Readiness readiness) {
  std::lock_guard lock(mutex_);
  status_.readiness = readiness;
  status_.phase = readiness == Readiness::None ? SyncPhase::Bootstrapping : SyncPhase::Syncing;
}

void StatusHub::set_initial_counts(std::int64_t pending, std::int64_t conflicts) {
  std::lock_guard lock(mutex_);
  status_.pending = pending;
  status_.conflicts = conflicts;
}

void StatusHub::update_status(const StatusChange& apply) {
  std::unique_lock lock(mutex_);
  const SyncStatus old = status_;
  // Runs under the mutex, so the change must not call back into the hub.
  apply(status_);
  if (old.phase != status_.phase || old.readiness != status_.readiness)
    log::info(kTarget, transition_line(old, status_));
  if (status_ == old) return;
  const auto now = clock_->now();
  const auto since = now - last_publication_;
  // With a throttle of 500 ms and the last publication 200 ms ago, a change of progress alone is
  // held for 300 ms, while a change of phase goes out now.
  if (status_.same_major_fields(old) && since < timing_.throttle) {
    held_back_ = true;
    schedule_trailing(std::chrono::duration_cast<Clock::Duration>(timing_.throttle - since));
    return;
  }
  last_publication_ = now;
  held_back_ = false;
  last_published_ = status_;
  // The sink gets a copy after the unlock, so it may call snapshot() or update_status() without
  // deadlock.
  SyncStatus copy = status_;
  lock.unlock();
  sink_->on_status(copy);
}

// The caller holds the mutex. One timer at a time is enough, since it publishes whatever the
// status is when it fires.
void StatusHub::schedule_trailing(Clock::Duration delay) {
  if (trailing_scheduled_) return;
  trailing_scheduled_ = true;
  std::weak_ptr<StatusHub> weak = weak_from_this();
  clock_->call_after(delay, [weak] {
    if (auto hub = weak.lock()) hub->trailing_publication();
  });
}

void StatusHub::trailing_publication() {
  std::unique_lock lock(mutex_);
  trailing_scheduled_ = false;
  if (!held_back_) return;  // a later publication already carried the change
  const auto now = clock_->now();
  const auto since = now - last_publication_;
  // A major change may have been published after this timer was set. With a 500 ms throttle, a
  // timer due at 500, a publication at 400 and a minor change at 450, only 100 ms have passed, so
  // it waits another 400.
  if (since < timing_.throttle) {
    schedule_trailing(std::chrono::duration_cast<Clock::Duration>(timing_.throttle - since));
    return;
  }
  held_back_ = false;
  if (status_ == last_published_) return;  // the held-back changes cancelled out
  last_publication_ = now;
  last_published_ = status_;
  SyncStatus copy = status_;
  lock.unlock();
  sink_->on_status(copy);
}

void StatusHub::mark_tables_changed(const std::vector<std::string>& tables) {
  std::lock_guard lock(mutex_);
  // Marks made before any data is readable are dropped, not kept for later;
  // mark_tables_changed_always skips this test.
  if (status_.readiness == Readiness::None) return;
  changed_tables_.insert(tables.begin(), tables.end());
}

void StatusHub::mark_tables_changed_always(const std::vector<std::string>& tables) {
  std::lock_guard lock(mutex_);
  changed_tables_.insert(tables.begin(), tables.end());
}

void StatusHub::notifier_tick(std::weak_ptr<StatusHub> weak) {
  auto hub = weak.lock();
  if (!hub) return;
  std::vector<std::string> names;
  {
    std::lock_guard lock(hub->mutex_);
    names.assign(hub->changed_tables_.begin(), hub->changed_tables_.end());
    // Emptied under the same lock as the copy, so a table marked meanwhile falls to the next tick;
    // repeated marks within a period give one name.
    hub->changed_tables_.clear();
  }
  if (!names.empty()) hub->sink_->on_changed(hub->shop_id_, names);
  auto clock = hub->clock_;
  auto period = std::chrono::duration_cast<Clock::Duration>(hub->timing_.notify_every);
  // The strong reference is dropped before the next tick is scheduled, hence the copies of clock
  // and period. If it was the last one, the hub ends here and the next tick finds nothing and
  // stops the chain.
  hub.reset();
  clock->call_after(period, [weak = std::move(weak)] { notifier_tick(weak); });
}

}  // namespace brenvik::sync
