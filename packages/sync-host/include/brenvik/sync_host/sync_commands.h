// The sync engine as the host holds it, and the sync commands of the pages.
//
// `sync_configure` runs as a task; its database and slot work goes to the blocking pool. It holds the
// manager slot's mutex for its whole run, so a configuration never overlaps another or a user switch.
#pragma once

#include <memory>

#include "brenvik/ipc/command_table.h"
#include "brenvik/sync_core/manager.h"
#include "brenvik/sync_host/manager_slot.h"

namespace brenvik::sync_host {

class SyncHost;

// The slot's content: the configured manager; stopping it is manager_stop.
class SyncEngine : public SyncEngineHandle {
 public:
  explicit SyncEngine(std::shared_ptr<sync::SyncManager> manager) : manager_(std::move(manager)) {}
  void stop() override { sync::manager_stop(*manager_); }
  const std::shared_ptr<sync::SyncManager>& manager() const { return manager_; }

 private:
  std::shared_ptr<sync::SyncManager> manager_;
};

// The manager in the host's slot, if one is configured (the slot's mutex is held only to copy it).
std::shared_ptr<sync::SyncManager> current_sync_manager(SyncHost& host);

// The engine's time limits and timing; the clock defaults to the application's runtime.
struct SyncCommandOptions {
  sync::HttpLimits http;
  sync::StatusHubTiming status_timing;
  std::shared_ptr<sync::Clock> clock;
  sync::ActorTiming actor;
  sync::RealtimeTiming realtime;
};

// Besides sync_configure: sync_set_auth, sync_activate, sync_deactivate, sync_status, sync_ingest,
// sync_catch_up, sync_resync, sync_kick, sync_resolve_conflict (which waits for the actor's answer)
// and sync_list_conflicts. Every one but sync_deactivate answers "sync not configured" without a
// manager.

void register_sync_commands(ipc::CommandTable& table, SyncCommandOptions options = {});

}  // namespace brenvik::sync_host
