// The serial ports of this computer, as the kernel's tty class in sysfs shows them.
//
// A port is a tty with a backing device (virtual consoles and pseudo-terminals have none); a legacy
// UART slot that the kernel found no chip for (`type` 0) is left out. Each port is classified by
// walking up its device's ancestors: the first USB device gives its identity, a Bluetooth or PCI
// ancestor gives that type, anything else is Other. Pure file reads: any thread; nothing is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brenvik::platform {

struct SerialPortInfo {
  enum class Type { Usb, Pci, Bluetooth, Other };

  std::string name;  // the device path, e.g. /dev/ttyUSB0
  Type type = Type::Other;
  // USB only.
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::optional<std::string> product;  // the device's product string, as the device reports it
};

// Ports sorted by name. `sysfs` is the sysfs mount (tests pass a tree of their own). Throws
// std::runtime_error with the system's text when the tty class cannot be read.
std::vector<SerialPortInfo> enumerate_serial_ports(const std::filesystem::path& sysfs = "/sys");

// True when `path` is a character device of the tty class (a serial port, a console, a
// pseudo-terminal); false for anything else, including a path that does not exist.
bool is_terminal_device(const std::filesystem::path& path, const std::filesystem::path& sysfs = "/sys");

}  // namespace brenvik::platform
