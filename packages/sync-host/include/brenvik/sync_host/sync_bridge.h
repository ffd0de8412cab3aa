// SyncBridge: the application's SyncEventSink. Each engine report becomes one application-wide
// event: "sync:status" (the status object), "sync:changed" {shopId, tables}, "sync:auth-needed"
// (null) and "sync:realtime" {shopId, messages}.
//
// Thread rule: called from any engine task at once; it keeps no state beside the application handle.
// Lifetime: holds the application weakly (the application owns the engine through its managed
// state); once the application is gone, and whenever an emission fails, the report is dropped.
#pragma once

#include <memory>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/sync_core/sink.h"

namespace brenvik::sync_host {

class SyncBridge : public sync::SyncEventSink {
 public:
  explicit SyncBridge(std::weak_ptr<ipc::AppHandle> app) : app_(std::move(app)) {}

  void on_status(const sync::SyncStatus& status) override;
  void on_changed(const std::string& shop_id, const std::vector<std::string>& tables) override;
  void on_auth_needed() override;
  void on_realtime(const std::string& shop_id, const std::vector<std::string>& messages) override;

 private:
  void emit(const char* event, const ipc::Json& payload);
  std::weak_ptr<ipc::AppHandle> app_;
};

}  // namespace brenvik::sync_host
