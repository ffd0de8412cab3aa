// One shop's sync status record and its JSON form, and the named changes the engine makes to it.
// Plain values; see status_hub.h for where the record lives and how it is published.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik::sync {

enum class SyncPhase { Idle, Bootstrapping, Syncing, Ready, Offline, Error };
enum class Readiness { None, Core, Catalog, Full };  // ordered: "rises" means a higher value

std::string_view phase_json(SyncPhase);      // "idle", ...
std::string_view phase_log_name(SyncPhase);  // "Idle", ...
std::string_view readiness_json(Readiness);  // "none", ...
std::string_view readiness_log_name(Readiness);

struct SyncStatus {
  std::string shop_id;
  SyncPhase phase = SyncPhase::Idle;
  Readiness readiness = Readiness::None;
  std::uint8_t progress = 0;
  std::optional<std::uint64_t> eta_seconds;
  std::optional<std::uint64_t> started_at;
  std::int64_t pending = 0;
  std::int64_t conflicts = 0;
  std::optional<std::uint64_t> last_synced_at;
  std::optional<std::string> error;
  std::optional<std::string> error_message;
  std::optional<std::uint64_t> retry_at;
  std::optional<std::string> table;
  bool live = false;

  bool operator==(const SyncStatus&) const = default;
  // Equal in every field but the minor ones (progress, etaSeconds, startedAt, errorMessage).
  bool same_major_fields(const SyncStatus& other) const;
};

// Compact JSON, all fourteen keys in declared order:
// shopId, phase, readiness, progress, etaSeconds, startedAt, pending, conflicts, lastSyncedAt, error,
// errorMessage, retryAt, table, live.
std::string write_sync_status(const SyncStatus& status);

// A change to apply to a status (under the hub's lock).
using StatusChange = std::function<void(SyncStatus&)>;

namespace change {
// Actor start: readiness, outbox counts, lastSyncedAt (null when 0), phase from the readiness.
StatusChange actor_start(Readiness readiness, std::int64_t pending, std::int64_t conflicts, std::uint64_t last_synced_at);
StatusChange download_progress(Readiness readiness, std::uint8_t percent, std::optional<std::uint64_t> eta_seconds,
                               std::optional<std::string> table);
StatusChange download_started(std::uint64_t now_ms);
StatusChange download_done();
StatusChange catch_up_continues();
StatusChange caught_up(std::uint64_t now_ms);
StatusChange outbox_counts(std::int64_t pending, std::int64_t conflicts);
StatusChange pass_succeeded();
// `phase`: Offline for a transport failure, Error for the others, none (unchanged) for HTTP 401 and
// a missing access token.
StatusChange pass_failed(std::string code, std::string message, std::uint64_t retry_at, std::optional<SyncPhase> phase);
StatusChange nothing_due();
StatusChange realtime_live(bool live);
}  // namespace change

}  // namespace brenvik::sync
