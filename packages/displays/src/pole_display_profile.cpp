/*
 * Reads a pole display profile from JSON, given either as an object with seven named fields or as
 * an array of seven values in kFields order. from_json gathers one pointer per field, and
 * from_values checks and converts them in that order, so the first bad value is the one reported.
 * A profile that doesn't fit is refused with std::invalid_argument.
 */
#include <stdexcept>

#include "brenvik/displays/pole_display.h"

namespace brenvik::displays {
namespace {

// The order matters: it is the layout of the array form, and from_values picks its values by these
// positions, so both must change together.
constexpr const char* kFields[] = {"port_name",     "baud_rate",          "line_width", "line_count",
                                   "clear_command", "line_break_command", "enabled"};

[[noreturn]] void invalid(const char* field, const std::string& why) {
  throw std::invalid_argument(std::string("field `") + field + "`: " + why);
}

std::string shown(const ipc::Json& v) { return v.dump(); }

template <class T>
T unsigned_field(const ipc::Json& v, const char* field, std::uint64_t max, const char* type) {
  // A whole number may be held as signed or unsigned, so both forms are range-checked before the
  // cast. For a u8 field 255 passes, while 256, -1 and 20.0 are refused.
  const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= max
                                           : v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
                                                 static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max;
  if (!fits) invalid(field, "invalid value " + shown(v) + ", expected " + type);
  return static_cast<T>(v.get<std::uint64_t>());
}

std::vector<std::uint8_t> bytes_field(const ipc::Json& v, const char* field) {
  if (!v.is_array()) invalid(field, "invalid value " + shown(v) + ", expected an array of bytes");
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  // One element outside 0-255 refuses the whole profile, under the name of the array field.
  for (const auto& b : v) out.push_back(unsigned_field<std::uint8_t>(b, field, 0xFF, "a byte (0-255)"));
  return out;
}

PoleDisplayProfile from_values(const ipc::Json* values[7]) {
  PoleDisplayProfile p;
  if (!values[0]->is_string()) invalid(kFields[0], "invalid value " + shown(*values[0]) + ", expected a string");
  p.port_name = values[0]->get<std::string>();
  p.baud_rate = unsigned_field<std::uint32_t>(*values[1], kFields[1], 0xFFFFFFFFu, "u32");
  p.line_width = unsigned_field<std::uint8_t>(*values[2], kFields[2], 0xFF, "u8");
  p.line_count = unsigned_field<std::uint8_t>(*values[3], kFields[3], 0xFF, "u8");
  p.clear_command = bytes_field(*values[4], kFields[4]);
  p.line_break_command = bytes_field(*values[5], kFields[5]);
  if (!values[6]->is_boolean()) invalid(kFields[6], "invalid value " + shown(*values[6]) + ", expected a boolean");
  p.enabled = values[6]->get<bool>();
  return p;
}

}  // namespace

void from_json(const ipc::Json& json, PoleDisplayProfile& profile) {
  const ipc::Json* values[7];
  if (json.is_array()) {
    if (json.size() != 7)
      throw std::invalid_argument("invalid length " + std::to_string(json.size()) + ", expected 7 values");
    for (std::size_t i = 0; i < 7; ++i) values[i] = &json[i];
  } else if (json.is_object()) {
    // Fields are looked up by name, so extra keys are ignored; no field has a default.
    for (std::size_t i = 0; i < 7; ++i) {
      auto it = json.find(kFields[i]);
      if (it == json.end()) throw std::invalid_argument(std::string("missing field `") + kFields[i] + "`");
      values[i] = &*it;
    }
  } else {
    throw std::invalid_argument("invalid value " + shown(json) + ", expected a pole display profile");
  }
  // Assigned only once everything has been checked: a throw leaves the caller's profile as it was.
  profile = from_values(values);
}

}  // namespace brenvik::displays
