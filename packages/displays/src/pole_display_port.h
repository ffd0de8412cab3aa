// Opening the pole display's port, confined to serial devices.
#pragma once

#include <cstdint>
#include <string>

#include "brenvik/platform/serial_port.h"

namespace brenvik::displays::detail {

// The device path for a port name: a name beginning with "/" as it is, any other under /dev.
std::string device_path(const std::string& port);

// Opens `port` (a name from `pole_display_port`) with the display's serial settings. Only a listed
// serial port (or a link to one) is opened, so that a page cannot make the till write to another
// terminal, a file or any other device. Throws std::runtime_error "Cannot open <port>: <reason>".
platform::SerialPort open_pole_display_port(const std::string& port, std::uint32_t baud);

}  // namespace brenvik::displays::detail
