// Where a print job goes: a printer installed in the system (by name), a network printer (raw TCP)
// or a Bluetooth LE printer, read strictly from the `target` argument of a print command.
//
// A target that cannot be read is not a printer error: the reader gives its description as plain
// text and the command layer wraps it in its argument error. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace brenvik::print {

struct UsbTarget {
  std::string name;
  std::optional<std::uint16_t> vendor_id;   // carried, not used for printing
  std::optional<std::uint16_t> product_id;  // carried, not used for printing
  bool operator==(const UsbTarget&) const = default;
};
struct NetworkTarget {
  std::string address;  // as typed: host or IPv4 with optional ":port", or IPv6
  bool operator==(const NetworkTarget&) const = default;
};
struct BleTarget {
  std::string id;
  bool operator==(const BleTarget&) const = default;
};

using PrinterTarget = std::variant<UsbTarget, NetworkTarget, BleTarget>;

// The target, or the reader's description of the first fault.
using TargetRead = std::variant<PrinterTarget, std::string>;

// From JSON text: duplicate keys are refused and descriptions end with " at line L column C".
TargetRead read_printer_target(std::string_view json_text);
// From an argument already parsed by the command layer (repeated keys are gone by then; no position).
TargetRead printer_target_from_json(const nlohmann::json& value);

}  // namespace brenvik::print
