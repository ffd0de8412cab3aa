// The pages' database commands: execute_local, execute_local_transaction, query_local, db_use_user.
//
// Each runs as a task and finds the managed SyncHost as its injected `host`. The SQL commands take a
// connection from the active pool without blocking a runtime thread and run on the connection's own
// worker; a seventh concurrent command waits there for a free connection (up to the acquire time-out).
// Failures answer the page with a plain text.
#pragma once

#include "brenvik/ipc/command_table.h"

namespace brenvik::sync_host {

void register_db_commands(ipc::CommandTable& table);

}  // namespace brenvik::sync_host
