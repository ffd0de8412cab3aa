/*
 * Turns a JSON value into a SyncConfig, from a map keyed by field name or from a sequence of three
 * elements in the same order. Both shapes are reduced to three pointers into the input, so one set
 * of type checks serves them. A mismatch is thrown as std::invalid_argument.
 */
#include "brenvik/sync_core/config.h"

#include <stdexcept>

namespace brenvik::sync {
namespace {

std::string kind_of(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    // Integers, unsigned integers and floats all land here.
    default: return "number";
  }
}

std::string read_text(const nlohmann::json& v, const char* field) {
  if (!v.is_string())
    throw std::invalid_argument("invalid type: " + kind_of(v) + ", expected a string for `" + field + "`");
  return v.get<std::string>();
}

std::vector<std::string> read_list(const nlohmann::json& v, const char* field) {
  if (!v.is_array())
    throw std::invalid_argument("invalid type: " + kind_of(v) + ", expected a sequence for `" + field + "`");
  std::vector<std::string> out;
  // Items are reported under the list's own field: `[1]` for `coreTables` fails with "invalid
  // type: number, expected a string for `coreTables`".
  for (const auto& item : v) out.push_back(read_text(item, field));
  return out;
}

}  // namespace

SyncConfig parse_sync_config(const nlohmann::json& value) {
  constexpr const char* kFields[] = {"apiBaseUrl", "coreTables", "catalogTables"};
  const nlohmann::json* parts[3] = {};
  if (value.is_object()) {
    for (int i = 0; i < 3; ++i) {
      auto it = value.find(kFields[i]);
      // Only missing keys are refused; extra keys in the map are ignored.
      if (it == value.end()) throw std::invalid_argument(std::string("missing field `") + kFields[i] + "`");
      parts[i] = &*it;
    }
  } else if (value.is_array()) {
    if (value.size() != 3)
      throw std::invalid_argument("invalid length " + std::to_string(value.size()) +
                                  ", expected struct SyncConfig with 3 elements");
    for (std::size_t i = 0; i < 3; ++i) parts[i] = &value[i];
  } else {
    throw std::invalid_argument("invalid type: " + kind_of(value) + ", expected struct SyncConfig");
  }
  // A braced list is evaluated left to right, so a wrong `apiBaseUrl` is reported before a wrong
  // table list.
  return {read_text(*parts[0], kFields[0]), read_list(*parts[1], kFields[1]), read_list(*parts[2], kFields[2])};
}

}  // namespace brenvik::sync
