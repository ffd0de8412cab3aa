/*
 * Turns a profile's port name into an open serial port, refusing paths that do not lead to a
 * listed port. open_pole_display_port builds the device path, checks that it exists, resolves its
 * links and compares it with listed_ports before opening it. The list comes from the system unless
 * set_serial_port_lister has installed another source.
 */
#include "pole_display_port.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "brenvik/displays/pole_display.h"
#include "brenvik/platform/serial_ports.h"
#include "unicode_space.h"

namespace brenvik::displays {
namespace fs = std::filesystem;

std::string pole_display_port(const std::string& port_name) {
  std::string_view name = port_name;
  // A label works as well as a name: "ttyUSB0 (USB 067B:2303)" becomes "ttyUSB0".
  if (auto cut = name.find(" ("); cut != std::string_view::npos) name = name.substr(0, cut);
  return std::string(detail::trim(name));
}

namespace {

std::mutex lister_mutex;
SerialPortLister lister;  // guarded by lister_mutex; empty: the system's

std::vector<std::string> listed_ports() {
  SerialPortLister current;
  {
    std::lock_guard lock(lister_mutex);
    // Copied so that the lock is not held while the lister runs.
    current = lister;
  }
  if (current) return current();
  std::vector<std::string> out;
  // A failed enumeration leaves the list empty, and is_listed then refuses the port.
  try {
    for (const auto& port : platform::enumerate_serial_ports()) out.push_back(port.name);
  } catch (const std::exception&) {
  }
  return out;
}

}  // namespace

void set_serial_port_lister(SerialPortLister next) {
  std::lock_guard lock(lister_mutex);
  lister = std::move(next);
}

namespace detail {
namespace {

constexpr auto kWriteTimeout = std::chrono::seconds(2);

[[noreturn]] void cannot_open(const std::string& port, const std::string& why) {
  throw std::runtime_error("Cannot open " + port + ": " + why);
}

// The path names a listed port itself, or leads (through links such as /dev/serial/by-id/...) to the
// same device as one.
bool is_listed(const std::string& path, const fs::path& real) {
  const auto ports = listed_ports();
  if (std::find(ports.begin(), ports.end(), path) != ports.end()) return true;
  // Both sides are resolved, so a by-id link matches the ttyUSB0 it points to. A listed port that
  // can't be resolved is passed over.
  for (const auto& port : ports) {
    std::error_code ec;
    if (fs::canonical(port, ec) == real && !ec) return true;
  }
  return false;
}

}  // namespace

std::string device_path(const std::string& port) { return port.starts_with('/') ? port : "/dev/" + port; }

platform::SerialPort open_pole_display_port(const std::string& port, std::uint32_t baud) {
  const std::string path = device_path(port);
  struct stat st {};
  // Checked first so that an absent device is reported with the system's reason, not as "not a
  // serial port".
  if (::stat(path.c_str(), &st) != 0) cannot_open(port, std::strerror(errno));
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec || !is_listed(path, real)) cannot_open(port, "not a serial port (only the computer's serial ports are opened)");
  try {
    return platform::SerialPort::open(path, baud, kWriteTimeout);
  } catch (const platform::SerialError& e) {
    // Gives a failed open the same "Cannot open" prefix as the checks before it.
    cannot_open(port, e.what());
  }
}

}  // namespace detail
}  // namespace brenvik::displays
