/*
 * Holds at most one active shop and routes work to it. configure_sync_manager prepares the
 * database and the shared context; activate_shop then reads a shop's stored readiness and queue
 * counts and has activate start its actor, plus a realtime task when a runtime is given. Status,
 * commands and probes reach a shop only while it is the active one. active_mutex_ guards active_,
 * and the code is arranged so that a replaced shop is torn down after that lock is released.
 */
#include "brenvik/sync_core/manager.h"

#include <sqlite3.h>

#include "brenvik/db/pool.h"
#include "brenvik/logging/log.h"
#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/meta.h"
#include "brenvik/sync_core/schema.h"
#include "brenvik/sync_core/timestamps.h"
#include "pool_run.h"

namespace brenvik::sync {

// A context exists for a few lines of configure_sync_manager before credentials is set, hence the
// null check.
SyncContext::~SyncContext() {
  if (credentials) credentials->close();
}

SyncManager::SyncManager(std::string realtime_address, std::shared_ptr<SyncContext> context,
                         std::shared_ptr<SyncEventSink> sink)
    : realtime_address_(std::move(realtime_address)), context_(std::move(context)), sink_(std::move(sink)) {}

std::optional<SyncStatus> SyncManager::status(const std::string& shop_id) {
  std::lock_guard lock(active_mutex_);
  if (!active_ || active_->shop_id != shop_id) return std::nullopt;
  return active_->status_hub->snapshot();
}

// The message is moved from only when the shop matches. False means the shop is not the active
// one, or is what the inbox itself reported.
bool SyncManager::send_command(const std::string& shop_id, ActorMsg message) {
  {
    std::lock_guard lock(active_mutex_);
    if (active_ && active_->shop_id == shop_id) return active_->inbox.send(std::move(message));
  }
  // Dropped here, outside the lock: a ResolveConflict's reply answers its command at once.
  return false;
}

SyncStatus SyncManager::activate(const std::string& shop_id, Readiness readiness, OutboxCounts counts) {
  // Declared ahead of the guard because locals are destroyed in reverse order: with these two
  // lines swapped, the old shop would be torn down while active_mutex_ is still held.
  std::optional<ActiveShop> previous;
  std::lock_guard lock(active_mutex_);
  // Another activation of the same shop may have won the race since the caller looked.
  if (active_ && active_->shop_id == shop_id) return active_->status_hub->snapshot();
  // Readiness and counts go into the hub before spawn_actor receives it, so the actor starts from
  // the stored state.
  auto hub = StatusHub::create(sink_, shop_id, context_->clock, context_->options.status_timing);
  hub->set_initial_readiness(readiness);
  hub->set_initial_counts(counts.pending, counts.conflicts);
  auto actor = spawn_actor(context_, shop_id, hub);
  // The realtime task runs beside the actor, with a second inbox sender and a receiver of the same
  // stop signal, so it ends with the shop.
  std::shared_ptr<ProbeSignal> probe;
  // With no runtime the probe stays null, and notify_probe then does nothing for this shop.
  if (auto* runtime = context_->options.runtime)
    probe = spawn_realtime(*runtime, context_, realtime_address_, shop_id, hub, sink_,
                           actor_realtime_inbox(actor.inbox), actor.stop.subscribe(),
                           RealtimeOptions{context_->options.realtime, {}});
  // Taken now because the hub is moved into active_ below.
  SyncStatus status = hub->snapshot();
  previous.swap(active_);
  active_ = ActiveShop{shop_id, std::move(actor.inbox), std::move(actor.stop), std::move(hub), std::move(actor.life),
                       std::move(probe)};
  // `previous` is dropped right after the lock is released: its stop signal closes and its tasks end
  // on their own.
  return status;
}

void SyncManager::notify_probe(const std::string& shop_id) {
  std::lock_guard lock(active_mutex_);
  if (!active_ || active_->shop_id != shop_id || !active_->probe) return;
  active_->probe->notify();
}

std::shared_ptr<TaskLife> SyncManager::active_actor() {
  std::lock_guard lock(active_mutex_);
  return active_ ? active_->actor : nullptr;
}

// Swaps under the lock and hands the old shop back, so its teardown falls to the caller, after the
// unlock. Passing nullopt leaves no shop active.
std::optional<ActiveShop> SyncManager::replace_active(std::optional<ActiveShop> shop) {
  std::lock_guard lock(active_mutex_);
  std::swap(active_, shop);
  return shop;
}

void SyncManager::stop() {
  {
    // Declared before the guard so that the old shop is destroyed after the unlock; the inner
    // block finishes both before the credentials are cleared.
    std::optional<ActiveShop> gone;
    std::lock_guard lock(active_mutex_);
    gone.swap(active_);
  }
  swap_credentials(*context_->credentials, std::nullopt);
}

std::optional<SyncStatus> manager_status(SyncManager& manager, const std::string& shop_id) {
  return manager.status(shop_id);
}

void manager_stop(SyncManager& manager) { manager.stop(); }

bool manager_send_command(SyncManager& manager, const std::string& shop_id, ActorMsg message) {
  return manager.send_command(shop_id, std::move(message));
}

SyncStatus activate_shop(SyncManager& manager, const std::string& shop_id) {
  // A shop that is already active skips the database. The read below runs without active_mutex_,
  // so another caller may activate the shop meanwhile; activate checks again and returns that
  // one's status.
  if (auto status = manager.status(shop_id)) return *status;
  OutboxCounts counts;
  auto readiness = with_connection(*manager.context()->pool, [&](sqlite3* db) {
    counts = outbox_counts(db, shop_id);
    // A non-empty stored readiness wins. Without one, bootstrap_done decides: "1" gives Full, a
    // missing row or another value gives None.
    auto stored = meta_get(db, shop_id, "readiness");
    if (stored && !stored->empty()) return readiness_from_str(*stored);
    auto done = meta_get(db, shop_id, "bootstrap_done");
    return done && *done == "1" ? Readiness::Full : Readiness::None;
  });
  return manager.activate(shop_id, readiness, counts);
}

std::pair<std::set<std::string>, std::set<std::string>> build_table_sets(const std::vector<std::string>& core,
                                                                         const std::vector<std::string>& catalog) {
  return {std::set<std::string>(core.begin(), core.end()), std::set<std::string>(catalog.begin(), catalog.end())};
}

std::shared_ptr<SyncManager> configure_sync_manager(std::shared_ptr<db::Pool> pool, const SyncConfig& config,
                                                    std::shared_ptr<SyncEventSink> sink, SyncEngineOptions options) {
  {
    // The lease lives only in this block, so it is gone before the pool is moved into the context.
    std::optional<db::Lease> lease;
    try {
      lease.emplace(pool->acquire());
    } catch (const SyncError&) {
      // Already an engine error, so it passes unchanged and is not wrapped as a db error.
      throw;
    } catch (const std::exception& e) {
      throw SyncError::db(e.what());
    }
    (*lease)->run([](sqlite3* db) { ensure_sync_schema(db); });
    // A schema failure above ends the configuration, while a SyncError from the repair is only
    // logged and setup goes on.
    try {
      (*lease)->run([](sqlite3* db) { repair_timestamps(db); });
    } catch (const SyncError& e) {
      log::warn("brenvik_sync_core::manager", std::string("sync: timestamp repair failed: ") + e.what());
    }
  }
  std::string realtime = realtime_url(config.api_base_url);
  auto built = build_http_client(config.api_base_url, options.http);
  auto context = std::make_shared<SyncContext>();
  context->api_base = std::move(built.api_base);
  context->http = std::move(built.client);
  context->pool = std::move(pool);
  context->credentials = new_credentials();
  std::tie(context->core_tables, context->catalog_tables) = build_table_sets(config.core_tables, config.catalog_tables);
  // Copied out before options is moved on the next line; the other order would read a moved-from
  // object.
  context->clock = options.clock;
  context->options = std::move(options);
  return std::make_shared<SyncManager>(std::move(realtime), std::move(context), std::move(sink));
}

}  // namespace brenvik::sync
