// The serial ports a pole display can be picked from, with labels that tell USB adapters apart.
//
// Bluetooth ports are left out. Enumeration reads sysfs only, so the inline command may run it on
// the main thread. Never fails: an enumeration failure is logged and gives an empty list.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "brenvik/ipc/responder.h"
#include "brenvik/platform/serial_ports.h"

namespace brenvik::displays {

struct PortListEntry {
  std::string name;   // as enumerated; the page sends it back as the profile's `port_name`
  std::string label;  // "name (description)", "name (USB VVVV:PPPP)" or the name alone
};

std::string port_label(const platform::SerialPortInfo& port);

std::vector<PortListEntry> list_serial_ports(const std::filesystem::path& sysfs = "/sys");

// [{name, label}, ...]
ipc::Json to_json(const std::vector<PortListEntry>& entries);

}  // namespace brenvik::displays
