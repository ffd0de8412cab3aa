// StatusHub: the one place where an active shop's SyncStatus lives, from which the pages are told
// about it, and where the names of tables changed by the engine gather until the notifier hands
// them over.
//
// Thread rule: every operation may be called from any thread. One short mutex guards the status, the
// last publication instant and the changed tables; the sink is never called while it is held.
// Lifetime: shared (ActiveShop, actor, realtime task). The notifier and the trailing publication hold
// only weak references, so they stop once the last owner lets go.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "brenvik/sync_core/clock.h"
#include "brenvik/sync_core/sink.h"
#include "brenvik/sync_core/status.h"

namespace brenvik::sync {

struct StatusHubTiming {
  // Minor changes are published at most once per throttle.
  std::chrono::nanoseconds throttle = std::chrono::milliseconds(250);
  // Period of the changed-table notifier.
  std::chrono::nanoseconds notify_every = std::chrono::milliseconds(120);
};

class StatusHub : public std::enable_shared_from_this<StatusHub> {
 public:
  // A hub whose status is the shop id, phase idle, readiness none, zero counts and no optional
  // fields; its last publication lies one throttle in the past, so the first change of any kind is
  // published. Starts the changed-table notifier; publishes nothing.
  static std::shared_ptr<StatusHub> create(std::shared_ptr<SyncEventSink> sink, std::string shop_id,
                                           std::shared_ptr<Clock> clock, StatusHubTiming timing = {});

  // A copy of the status, taken under the lock.
  SyncStatus snapshot();
  // Sets the readiness and the phase that goes with it (bootstrapping at none, else syncing);
  // neither logs nor publishes.
  void set_initial_readiness(Readiness readiness);
  // Sets what waits in the outbox before the actor's start counts it again, so that nothing published
  // meanwhile (the activation's answer, a realtime connection) says that nothing waits; neither logs
  // nor publishes.
  void set_initial_counts(std::int64_t pending, std::int64_t conflicts);

  // Applies one change; logs a phase or readiness move; publishes when anything changed, at once for
  // a change of a major field and at most once per throttle for minor ones. A minor change held back
  // goes out on its own once the throttle has passed, unless a publication carried it earlier.
  void update_status(const StatusChange& change);
  void publish_realtime_status(bool live) { update_status(change::realtime_live(live)); }

  // Adds table names for the next notice; dropped while the readiness is none.
  void mark_tables_changed(const std::vector<std::string>& tables);
  // Adds table names whatever the readiness.
  void mark_tables_changed_always(const std::vector<std::string>& tables);

  const std::string& shop_id() const { return shop_id_; }
  const std::shared_ptr<SyncEventSink>& sink() const { return sink_; }

 private:
  StatusHub(std::shared_ptr<SyncEventSink> sink, std::string shop_id, std::shared_ptr<Clock> clock,
            StatusHubTiming timing);
  static void notifier_tick(std::weak_ptr<StatusHub> weak);
  void schedule_trailing(Clock::Duration delay);  // with the lock held
  void trailing_publication();

  const std::shared_ptr<SyncEventSink> sink_;
  const std::string shop_id_;
  const std::shared_ptr<Clock> clock_;
  const StatusHubTiming timing_;

  std::mutex mutex_;
  SyncStatus status_;
  Clock::Instant last_publication_;
  SyncStatus last_published_;  // what the pages were last told
  bool held_back_ = false;
  bool trailing_scheduled_ = false;
  std::set<std::string> changed_tables_;
};

}  // namespace brenvik::sync
