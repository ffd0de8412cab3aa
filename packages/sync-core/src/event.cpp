/*
 * Reads sync events from JSON text through the strict reader, or from a JSON value that is already
 * parsed. On the second path an event may be a map or a sequence of fields by position, and bad
 * input throws EventReadError.
 */
#include "brenvik/sync_core/event.h"

#include "strict_json.h"

namespace brenvik::sync {

using namespace strict;

SyncEvent read_sync_event(std::string_view json_text) {
  return guarded([&] {
    Reader r(json_text);
    SyncEvent ev = read_event(r);
    // Anything left after the event is an error, not ignored.
    expect_end(r);
    return ev;
  });
}

std::vector<SyncEvent> read_sync_events(std::string_view json_text) {
  return guarded([&] {
    Reader r(json_text);
    std::vector<SyncEvent> out;
    if (r.peek() != '[') {
      // The value is read in full first, so the message can name the type that was found.
      auto v = r.value();
      r.fail(invalid_type(v, "a sequence"));
    }
    r.elements([&](std::size_t) { out.push_back(read_event(r)); });
    expect_end(r);
    return out;
  });
}

SyncEvent sync_event_from_json(const nlohmann::json& value) {
  SyncEvent ev;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::size_t i = field_index(it.key());
      // Indexes 0 to 5 are the fields; 6 stands for a key that is not one of them, which is
      // ignored.
      if (i == 6) continue;
      if (auto err = set_field(ev, i, nlohmann::json(it.value())); !err.empty()) throw EventReadError(err);
    }
    if (!value.contains("event")) throw EventReadError("missing field `event`");
    return ev;
  }
  if (value.is_array()) {
    // A sequence may stop early: with two items, fields 0 and 1 are set and the others keep their
    // defaults.
    if (value.empty() || value.size() > 6) throw EventReadError(invalid_length(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto err = set_field(ev, i, nlohmann::json(value[i])); !err.empty()) throw EventReadError(err);
    return ev;
  }
  throw EventReadError(invalid_type(value, kRecord));
}

std::vector<SyncEvent> sync_events_from_json(const nlohmann::json& value) {
  if (!value.is_array()) throw EventReadError(invalid_type(value, "a sequence"));
  std::vector<SyncEvent> out;
  for (const auto& v : value) out.push_back(sync_event_from_json(v));
  return out;
}

}  // namespace brenvik::sync
