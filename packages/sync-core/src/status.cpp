/*
 * Turns a sync status into JSON and log names, and builds the small functions that change it. Each
 * function in `change` returns a closure that touches only its own fields, so the order in which
 * closures are applied decides the resulting phase. Bootstrapping stands for a shop with nothing
 * readable yet, Syncing for later work, and Ready is reached only through nothing_due.
 */
#include "brenvik/sync_core/status.h"

#include <nlohmann/json.hpp>

namespace brenvik::sync {
namespace {

template <class T>
nlohmann::ordered_json opt(const std::optional<T>& v) {
  // Both arms are spelled as ordered_json so that the conditional has one type; an empty optional
  // becomes JSON null and its key stays in the output.
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

SyncPhase phase_for(Readiness r) { return r == Readiness::None ? SyncPhase::Bootstrapping : SyncPhase::Syncing; }

}  // namespace

std::string_view phase_json(SyncPhase p) {
  // Indexed by the enumerator's numeric value, as in the three functions below, so the names must
  // keep the order of the enum.
  constexpr std::string_view names[] = {"idle", "bootstrapping", "syncing", "ready", "offline", "error"};
  return names[static_cast<int>(p)];
}
std::string_view phase_log_name(SyncPhase p) {
  constexpr std::string_view names[] = {"Idle", "Bootstrapping", "Syncing", "Ready", "Offline", "Error"};
  return names[static_cast<int>(p)];
}
std::string_view readiness_json(Readiness r) {
  constexpr std::string_view names[] = {"none", "core", "catalog", "full"};
  return names[static_cast<int>(r)];
}
std::string_view readiness_log_name(Readiness r) {
  constexpr std::string_view names[] = {"None", "Core", "Catalog", "Full"};
  return names[static_cast<int>(r)];
}

// Leaves out progress, eta_seconds, started_at and error_message. A change in those alone counts
// as minor, which lets the hub delay its publication; a field added here is published at once.
bool SyncStatus::same_major_fields(const SyncStatus& o) const {
  return shop_id == o.shop_id && phase == o.phase && readiness == o.readiness && pending == o.pending &&
         conflicts == o.conflicts && error == o.error && retry_at == o.retry_at && last_synced_at == o.last_synced_at &&
         table == o.table && live == o.live;
}

std::string write_sync_status(const SyncStatus& s) {
  nlohmann::ordered_json j;
  j["shopId"] = s.shop_id;
  j["phase"] = phase_json(s.phase);
  j["readiness"] = readiness_json(s.readiness);
  j["progress"] = s.progress;
  j["etaSeconds"] = opt(s.eta_seconds);
  j["startedAt"] = opt(s.started_at);
  j["pending"] = s.pending;
  j["conflicts"] = s.conflicts;
  j["lastSyncedAt"] = opt(s.last_synced_at);
  j["error"] = opt(s.error);
  j["errorMessage"] = opt(s.error_message);
  j["retryAt"] = opt(s.retry_at);
  j["table"] = opt(s.table);
  j["live"] = s.live;
  // Invalid UTF-8, for instance in an error message, is written as the replacement character; the
  // default handler would throw instead.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace change {

StatusChange actor_start(Readiness readiness, std::int64_t pending, std::int64_t conflicts, std::uint64_t last_synced_at) {
  return [=](SyncStatus& s) {
    s.readiness = readiness;
    s.pending = pending;
    s.conflicts = conflicts;
    // Zero stands for no sync so far and becomes an empty optional, written as null rather than as
    // the epoch.
    s.last_synced_at = last_synced_at == 0 ? std::nullopt : std::optional(last_synced_at);
    s.phase = phase_for(readiness);
  };
}

StatusChange download_progress(Readiness readiness, std::uint8_t percent, std::optional<std::uint64_t> eta_seconds,
                               std::optional<std::string> table) {
  return [=, table = std::move(table)](SyncStatus& s) {
    s.readiness = readiness;
    // Replaces whatever phase was set, Offline and Error included, while error and retry_at stay
    // until pass_succeeded clears them.
    s.phase = phase_for(readiness);
    s.progress = percent;
    s.eta_seconds = eta_seconds;
    s.table = table;
  };
}

StatusChange download_started(std::uint64_t now_ms) {
  return [=](SyncStatus& s) { s.started_at = now_ms; };
}

// Leaves the phase alone: full readiness does not yet mean Ready, which nothing_due sets.
StatusChange download_done() {
  return [](SyncStatus& s) {
    s.readiness = Readiness::Full;
    s.progress = 100;
    s.eta_seconds.reset();
    s.table.reset();
  };
}

StatusChange catch_up_continues() {
  return [](SyncStatus& s) { s.phase = SyncPhase::Syncing; };
}

StatusChange caught_up(std::uint64_t now_ms) {
  return [=](SyncStatus& s) { s.last_synced_at = now_ms; };
}

StatusChange outbox_counts(std::int64_t pending, std::int64_t conflicts) {
  return [=](SyncStatus& s) {
    s.pending = pending;
    s.conflicts = conflicts;
  };
}

StatusChange pass_succeeded() {
  return [](SyncStatus& s) {
    s.error.reset();
    s.error_message.reset();
    s.retry_at.reset();
    // Only the two failure phases are left here; Bootstrapping, Syncing and Ready stay as they
    // are.
    if (s.phase == SyncPhase::Offline || s.phase == SyncPhase::Error) s.phase = SyncPhase::Syncing;
  };
}

StatusChange pass_failed(std::string code, std::string message, std::uint64_t retry_at, std::optional<SyncPhase> phase) {
  return [=, code = std::move(code), message = std::move(message)](SyncStatus& s) {
    s.error = code;
    s.error_message = message;
    s.retry_at = retry_at;
    // Without a phase the failure is recorded but the current phase remains.
    if (phase) s.phase = *phase;
  };
}

StatusChange nothing_due() {
  return [](SyncStatus& s) {
    // A remaining error blocks Ready, so after a failure pass_succeeded has to be applied before
    // this one.
    if (s.readiness != Readiness::None && !s.error) s.phase = SyncPhase::Ready;
  };
}

StatusChange realtime_live(bool live) {
  return [=](SyncStatus& s) { s.live = live; };
}

}  // namespace change
}  // namespace brenvik::sync
