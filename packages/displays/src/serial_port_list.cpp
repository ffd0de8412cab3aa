/*
 * Builds the choice of ports for the page: it enumerates them, drops the Bluetooth ones, labels
 * the rest and turns the entries into JSON for the list_serial_ports command.
 */
#include <cstdio>
#include <exception>

#include "brenvik/displays/pole_display.h"
#include "brenvik/displays/serial_port_list.h"
#include "brenvik/logging/log.h"

namespace brenvik::displays {

std::string port_label(const platform::SerialPortInfo& port) {
  if (port.type != platform::SerialPortInfo::Type::Usb) return port.name;
  // An empty product string is treated like a missing one and falls through to the ids.
  if (port.product && !port.product->empty()) return port.name + " (" + *port.product + ")";
  char ids[16];
  // Zero-padded upper-case hex: vendor 0x67b and product 0x2303 give "067B:2303".
  std::snprintf(ids, sizeof ids, "%04X:%04X", port.vendor_id, port.product_id);
  return port.name + " (USB " + ids + ")";
}

std::vector<PortListEntry> list_serial_ports(const std::filesystem::path& sysfs) {
  std::vector<platform::SerialPortInfo> ports;
  try {
    ports = platform::enumerate_serial_ports(sysfs);
  } catch (const std::exception& e) {
    log::warn(kPoleDisplayLog, std::string("list_serial_ports: enumeration failed: ") + e.what());
    return {};
  }
  std::vector<PortListEntry> entries;
  for (const auto& port : ports) {
    if (port.type == platform::SerialPortInfo::Type::Bluetooth) continue;
    // Entries keep the order of the enumeration.
    entries.push_back({port.name, port_label(port)});
  }
  return entries;
}

ipc::Json to_json(const std::vector<PortListEntry>& entries) {
  ipc::Json out = ipc::Json::array();
  for (const auto& e : entries) out.push_back({{"name", e.name}, {"label", e.label}});
  return out;
}

}  // namespace brenvik::displays
