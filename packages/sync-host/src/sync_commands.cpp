/*
 * Builds the host's sync engine on request and hands its manager to the other commands. A
 * configure call reads and checks its argument first, then builds the manager on the blocking pool
 * under the slot's mutex. The first successful call fills the slot, and while it stays filled
 * later calls answer null without applying their config. Lookups go through the same mutex, so
 * they wait for a build in progress.
 */
#include "brenvik/sync_host/sync_commands.h"

#include <mutex>
#include <stdexcept>

#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_core/config.h"
#include "brenvik/sync_core/error.h"
#include "brenvik/sync_host/sync_bridge.h"
#include "brenvik/sync_host/sync_host.h"
#include "sync_engine_commands.h"

namespace brenvik::sync_host {
namespace {

constexpr const char* kConfigure = "sync_configure";

void sync_configure(ipc::Invoke inv, const SyncCommandOptions& options) {
  auto raw = ipc::arg<ipc::Json>(inv, "config");
  sync::SyncConfig config;
  try {
    config = sync::parse_sync_config(raw);
  } catch (const std::invalid_argument& e) {
    throw ipc::invalid_args(kConfigure, "config", e.what());
  }
  auto host = ipc::state<SyncHost>(inv, "host");
  auto bridge = std::make_shared<SyncBridge>(inv.app);
  sync::SyncEngineOptions engine;
  engine.http = options.http;
  engine.status_timing = options.status_timing;
  engine.actor = options.actor;
  engine.realtime = options.realtime;
  engine.runtime = &inv.app->runtime();
  engine.clock = options.clock ? options.clock : sync::runtime_clock(inv.app->runtime());
  auto respond = inv.respond;
  // Waiting for the slot and the schema work both block: keep them off the task workers.
  inv.app->runtime().spawn_blocking([host, bridge, config = std::move(config), engine, respond]() mutable {
    try {
      ManagerSlot& slot = host->manager_slot();
      std::unique_lock lock(slot.mutex);
      // The check and the store below share one lock, so two concurrent calls cannot both build a
      // manager.
      if (slot.manager) return respond.resolve(nullptr);
      // If this throws, the slot stays empty and a later call can try again.
      auto manager = sync::configure_sync_manager(host_db_handle(*host), config, bridge, std::move(engine));
      slot.manager = std::make_shared<SyncEngine>(std::move(manager));
      respond.resolve(nullptr);
    } catch (const std::exception& e) {
      respond.reject(ipc::Json(e.what()));
    }
  });
}

}  // namespace

// The handle is copied under the mutex, so the engine outlives a slot cleared meanwhile. Null
// means an empty slot or a handle that is not a SyncEngine.
std::shared_ptr<sync::SyncManager> current_sync_manager(SyncHost& host) {
  std::shared_ptr<SyncEngineHandle> handle;
  {
    std::lock_guard lock(host.manager_slot().mutex);
    handle = host.manager_slot().manager;
  }
  auto engine = std::dynamic_pointer_cast<SyncEngine>(handle);
  return engine ? engine->manager() : nullptr;
}

void register_sync_commands(ipc::CommandTable& table, SyncCommandOptions options) {
  table.add_async(kConfigure, [options = std::move(options)](ipc::Invoke inv) { sync_configure(std::move(inv), options); });
  register_sync_engine_commands(table);
}

}  // namespace brenvik::sync_host
