/*
 * Passes the sync engine's reports to the app as named events with JSON payloads. Each handler
 * goes through emit, which drops the report when the app is gone.
 */
#include "brenvik/sync_host/sync_bridge.h"

#include "brenvik/sync_core/status.h"

namespace brenvik::sync_host {

void SyncBridge::emit(const char* event, const ipc::Json& payload) {
  // Holding the locked pointer keeps the app alive until emit returns.
  auto app = app_.lock();
  if (!app) return;
  try {
    app->emit(event, payload);
  } catch (...) {
    // The pages miss one report; the engine goes on.
  }
}

void SyncBridge::on_status(const sync::SyncStatus& status) {
  emit("sync:status", ipc::Json::parse(sync::write_sync_status(status)));
}

void SyncBridge::on_changed(const std::string& shop_id, const std::vector<std::string>& tables) {
  emit("sync:changed", ipc::Json{{"shopId", shop_id}, {"tables", tables}});
}

// This event carries no data, so its payload is JSON null.
void SyncBridge::on_auth_needed() { emit("sync:auth-needed", nullptr); }

void SyncBridge::on_realtime(const std::string& shop_id, const std::vector<std::string>& messages) {
  emit("sync:realtime", ipc::Json{{"shopId", shop_id}, {"messages", messages}});
}

}  // namespace brenvik::sync_host
