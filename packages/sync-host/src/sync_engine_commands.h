// The sync commands that work through the configured manager. Internal to sync-host.
#pragma once

#include "brenvik/ipc/command_table.h"

namespace brenvik::sync_host {

void register_sync_engine_commands(ipc::CommandTable& table);

}  // namespace brenvik::sync_host
