// The outbox: the pages write one sync_outbox row per local change (beside the change, in its
// transaction); the engine sends them in batches of at most 200, with the seller turns they name, to
// the backend's push endpoint and moves every row on by its result. The body and the answer are
// described in WIRE.md.
//
// Thread rule: the sqlite3* functions run inside a job of the connection they are given; only the
// shop's actor calls them, so one push per shop is in flight at a time. Every engine update of a row
// also stamps its updated_at. Failures throw SyncError (db); a malformed answer throws SyncError
// (decode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brenvik/sync_core/error.h"

struct sqlite3;

namespace brenvik::sync {

struct ColumnCache;

inline constexpr std::int64_t kPushBatchSize = 200;

struct OutboxRow {
  std::int64_t id = 0;
  std::string table_name;
  std::string operation;
  std::string row_id;
  std::string payload;
  std::optional<std::string> known_updated_at;
  std::optional<std::string> base;
  std::int64_t attempt_count = 0;
  std::optional<std::string> turn_id;
  std::string created_at;
};

struct OutboxCounts {
  std::int64_t pending = 0;    // 'pending' or 'syncing'
  std::int64_t conflicts = 0;  // 'conflict'
};

struct PushError {
  std::string code;
  std::optional<std::string> message;  // the server's sentence for the person, when it gave one
  std::vector<std::string> conflict_fields;
  std::optional<nlohmann::json> server_row;
};

struct PushResult {
  std::uint64_t index = 0;
  bool ok = false;
  std::optional<PushError> error;
};

OutboxCounts outbox_counts(sqlite3* db, std::string_view shop_id);
// The shop's 'pending' rows, lowest id first, at most `limit`.
std::vector<OutboxRow> load_pending_batch(sqlite3* db, std::string_view shop_id, std::int64_t limit = kPushBatchSize);
// The batch without the upserts whose payload, or whose base, cannot be read (not JSON, or nested past
// the reader's limit): those cannot be sent as the page meant them, and sending the rest must not
// wait on them, so each is set aside as 'failed' with the issue 'unreadable' and the reader's text
// (attempt count unchanged) and stays there for the user to see. A delete sends neither.
std::vector<OutboxRow> set_aside_unreadable(sqlite3* db, std::vector<OutboxRow> batch);
void mark_batch_syncing(sqlite3* db, const std::vector<OutboxRow>& batch);

// One mutation per row, in batch order (keys ascending, only those that apply).
nlohmann::json to_push_mutations(const std::vector<OutboxRow>& batch);
// The turns the batch names, as {"id", "seller_id", "started_at"} objects; no query without any.
nlohmann::json load_batch_turns(sqlite3* db, const std::vector<OutboxRow>& batch);
// {"mutations": ..., "turns": ...}, "turns" only when there is one.
nlohmann::json push_body(nlohmann::json mutations, nlohmann::json turns);

// The answer's results (none when "results" is absent). Throws SyncError (decode) for a missing
// required key or a value of the wrong type.
std::vector<PushResult> read_push_response(const nlohmann::json& answer);

// In one transaction: each result whose index is inside the batch moves its row on; rows no result
// named go back to 'pending' while still 'syncing'. An upsert refused because the shop holds another
// row where this one would go ("duplicate_barcode": a code another product has) is not left in force
// here when this till alone has ever held its row (none of its changes sent or waiting, no copy of it
// from the shop): the row is taken off its table, and the rows of that table the local indexes had
// parked (the shop's row that holds its place among them) are tried again. Gives the tables whose rows
// changed so.
std::vector<std::string> apply_push_results(sqlite3* db, ColumnCache& cache, const std::vector<OutboxRow>& batch,
                                            const std::vector<PushResult>& results);

// After a push request failed as a whole: the batch's rows still 'syncing' go back to 'pending';
// the attempt counts (with issue type and error text) unless the failure was a missing token,
// HTTP 401 or HTTP 429.
void requeue_failed_batch(sqlite3* db, const std::vector<OutboxRow>& batch, const SyncError& failure);

// Actor start: rows an earlier run left 'syncing' go back to 'pending'.
void reset_syncing_rows(sqlite3* db, std::string_view shop_id);
// Actor start: rows refused as table_not_writable are tried again. Gives the number of rows.
std::int64_t requeue_not_writable(sqlite3* db, std::string_view shop_id);
// Daily: the shop's synced rows created more than 7 days ago are deleted.
void prune_synced_rows(sqlite3* db, std::string_view shop_id);

}  // namespace brenvik::sync
