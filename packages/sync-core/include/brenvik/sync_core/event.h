// SyncEvent: one change of one row as the backend describes it, and its strict reader.
//
// Read from an object with any of the keys event, table, row, old_row, lsn, shop_id (others are
// skipped; a key given twice, or no "event", refuses it) or from an array of one to six values in
// that order. One refused event refuses the whole list that holds it. Pure; any thread.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace brenvik::sync {

struct SyncEvent {
  std::string event;                     // "DELETE", "REFRESH" or any other kind (an upsert)
  std::string table;                     // "" when absent
  std::optional<nlohmann::json> row;     // an object, or none (absent or null)
  std::optional<nlohmann::json> old_row;
  std::string lsn;                       // "" when absent
  std::string shop_id;                   // "" when absent: bound to no shop
  bool operator==(const SyncEvent&) const = default;
};

// The reader's refusal, e.g. "duplicate field `lsn` at line 1 column 27".
struct EventReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One event from JSON text; errors carry "at line L column C".
SyncEvent read_sync_event(std::string_view json_text);
// A JSON array of events from JSON text.
std::vector<SyncEvent> read_sync_events(std::string_view json_text);

// The same rules over an already parsed value (no positions; a parsed object can no longer show a
// repeated key).
SyncEvent sync_event_from_json(const nlohmann::json& value);
std::vector<SyncEvent> sync_events_from_json(const nlohmann::json& value);

}  // namespace brenvik::sync
