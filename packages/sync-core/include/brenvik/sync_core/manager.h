// SyncManager: the sync engine's single entry object, built once per shop database by
// sync_configure; SyncContext: what it shares with the active shop's tasks; ActiveShop: the one shop
// that is syncing.
//
// Thread rule: every operation may be called from any thread. The manager never changes after it is
// built, except its active shop (behind a short lock of its own, held only to compare an id or to
// copy or replace handles), its credentials and its column cache (each with its own lock). The
// active-shop lock is taken before a status hub's lock, never after.
// Lifetime: shared (the host's slot holds one reference, each running command another).
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/clock.h"
#include "brenvik/sync_core/config.h"
#include "brenvik/sync_core/credentials.h"
#include "brenvik/sync_core/http.h"
#include "brenvik/sync_core/inbox.h"
#include "brenvik/sync_core/outbox.h"
#include "brenvik/sync_core/realtime.h"
#include "brenvik/sync_core/signals.h"
#include "brenvik/sync_core/sink.h"
#include "brenvik/sync_core/status_hub.h"
#include "brenvik/sync_core/stop_signal.h"

namespace brenvik::db {
class Pool;
}

namespace brenvik::sync {

// The actor's timing (tests shorten it).
struct ActorTiming {
  Clock::Duration push_every = std::chrono::seconds(15);
  Clock::Duration catch_up_every = std::chrono::seconds(300);
  // An applied Ingest brings the next catch-up within this.
  Clock::Duration ingest_catch_up_within = std::chrono::seconds(30);
  Clock::Duration prune_every = std::chrono::hours(24);
  // Wait before a failed start-up is tried again.
  Clock::Duration start_retry = std::chrono::seconds(2);
  // Unit of the retry delays: 5 units after HTTP 401 or without a token, 300 after another client
  // error, else 2^attempts units (at most 60) plus up to 30 % jitter.
  Clock::Duration retry_unit = std::chrono::seconds(1);
};

// The engine's seams: time limits, the clock and the hub's timing (tests shorten them).
struct SyncEngineOptions {
  HttpLimits http;
  std::shared_ptr<Clock> clock;  // required
  StatusHubTiming status_timing;
  Clock::Duration token_wait = std::chrono::seconds(20);
  ActorTiming actor;
  // Where the realtime task of the active shop runs; without a runtime no realtime task is started.
  rt::Runtime* runtime = nullptr;
  RealtimeTiming realtime;
};

// Whether a task has ended; shared by the task and whoever wants to know (tests, shutdown).
class TaskLife {
 public:
  void mark_ended() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  bool wait_ended(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

struct SyncContext {
  std::string api_base;  // every trailing "/" removed
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<db::Pool> pool;  // the shop database as it was at configuration
  std::shared_ptr<Credentials> credentials;
  std::set<std::string> core_tables;
  std::set<std::string> catalog_tables;
  ColumnCache columns;  // filled on discovery, never emptied
  std::shared_ptr<Clock> clock;
  SyncEngineOptions options;

  // The watch ends with the context, so a task still waiting for a token stops waiting.
  ~SyncContext();
};

// The one running shop; dropping it stops that shop's tasks (its stop signal's last sender goes).
struct ActiveShop {
  std::string shop_id;
  InboxSender inbox;  // the actor's inbox
  StopSender stop;    // ends the actor and the realtime task when dropped
  std::shared_ptr<StatusHub> status_hub;
  std::shared_ptr<TaskLife> actor;  // tells when the actor's thread has ended (nobody waits for it)
  std::shared_ptr<ProbeSignal> probe;  // the realtime task's; none without a runtime
};

class SyncManager {
 public:
  SyncManager(std::string realtime_address, std::shared_ptr<SyncContext> context, std::shared_ptr<SyncEventSink> sink);

  const std::string& realtime_address() const { return realtime_address_; }
  const std::shared_ptr<SyncContext>& context() const { return context_; }
  const std::shared_ptr<SyncEventSink>& sink() const { return sink_; }

  // A copy of the active shop's status when `shop_id` is exactly the active shop's id.
  std::optional<SyncStatus> status(const std::string& shop_id);

  // Takes the active shop out and drops it, then clears the credentials. Never waits for the shop's
  // tasks to end.
  void stop();

  // Posts `message` to the active shop's actor when `shop_id` is exactly the active shop's id: true
  // when the inbox took it; false (message dropped) with no such shop or when its actor has ended.
  // Never waits.
  bool send_command(const std::string& shop_id, ActorMsg message);

  // Starts `shop_id` with its actor unless it is already the active shop, replacing (and so
  // stopping) the previous shop, and gives its status. `readiness` is the shop's stored readiness,
  // `counts` what its outbox holds.
  SyncStatus activate(const std::string& shop_id, Readiness readiness, OutboxCounts counts);
  // Asks the active shop's realtime task to check its connection at once, when `shop_id` is the
  // active shop. The realtime task owns the probe; without one this does nothing.
  void notify_probe(const std::string& shop_id);
  // The active shop's actor, for whoever must know when it ended.
  std::shared_ptr<TaskLife> active_actor();

  // Replaces the active shop (the previous one is dropped inside the lock) and gives back what was
  // there.
  std::optional<ActiveShop> replace_active(std::optional<ActiveShop> shop);

 private:
  const std::string realtime_address_;
  const std::shared_ptr<SyncContext> context_;
  const std::shared_ptr<SyncEventSink> sink_;
  std::mutex active_mutex_;
  std::optional<ActiveShop> active_;
};

std::optional<SyncStatus> manager_status(SyncManager& manager, const std::string& shop_id);
void manager_stop(SyncManager& manager);

// sync_activate: the status of `shop_id` when it is already active; otherwise reads its stored
// readiness ("readiness", else "bootstrap_done") and what its outbox holds, and starts it in place of
// the previous shop. Throws SyncError (db) when they cannot be read; nothing changes then. Blocks on the
// database: run it off the runtime's task workers.
SyncStatus activate_shop(SyncManager& manager, const std::string& shop_id);
bool manager_send_command(SyncManager& manager, const std::string& shop_id, ActorMsg message);

// (core set, catalogue set); repeated names count once.
std::pair<std::set<std::string>, std::set<std::string>> build_table_sets(const std::vector<std::string>& core,
                                                                         const std::vector<std::string>& catalog);

// Steps of sync_configure after the slot check: creates or migrates the sync tables on `pool`
// (a failure throws SyncError and builds nothing), repairs timestamps (a failure is only logged),
// then builds the manager with no active shop and empty credentials. Blocks on the database: run it
// off the runtime's task workers.
std::shared_ptr<SyncManager> configure_sync_manager(std::shared_ptr<db::Pool> pool, const SyncConfig& config,
                                                    std::shared_ptr<SyncEventSink> sink, SyncEngineOptions options);

}  // namespace brenvik::sync
