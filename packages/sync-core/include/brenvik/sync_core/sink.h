// SyncEventSink: the one way the engine reaches the pages. The host implements it by emitting
// "sync:status", "sync:changed", "sync:auth-needed" and "sync:realtime".
//
// Called from several engine tasks at once, never while an engine lock is held; implementations
// must be thread-safe and must not call back into the engine. Failures are the sink's own to drop.
#pragma once

#include <string>
#include <vector>

namespace brenvik::sync {

struct SyncStatus;

class SyncEventSink {
 public:
  virtual ~SyncEventSink() = default;
  virtual void on_status(const SyncStatus& status) = 0;
  virtual void on_changed(const std::string& shop_id, const std::vector<std::string>& tables) = 0;
  virtual void on_auth_needed() = 0;
  virtual void on_realtime(const std::string& shop_id, const std::vector<std::string>& messages) = 0;
};

}  // namespace brenvik::sync
