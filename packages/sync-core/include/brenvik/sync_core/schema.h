// The engine's own tables in the shop database: sync_outbox, sync_turns, sync_rejects, sync_meta,
// created when missing and never dropped; older outbox tables gain the columns added since.
//
// Runs on a connection the caller holds, in autocommit; idempotent.
#pragma once

#include <string_view>
#include <vector>

struct sqlite3;

namespace brenvik::sync {

// The seven schema statements in the order they run.
const std::vector<std::string_view>& sync_schema_statements();

// Creates what is missing, then adds each of "base", "conflict_fields", "turn_id" (TEXT) that the
// outbox lacks. Throws SyncError (db) at the first failure; what ran before it stays.
void ensure_sync_schema(sqlite3* db);

}  // namespace brenvik::sync
