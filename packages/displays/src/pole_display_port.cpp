#include "pole_display_port.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "brenvik/displays/pole_display.h"
#include "brenvik/platform/serial_ports.h"
#include "unicode_space.h"

namespace brenvik::displays {
namespace fs = std::filesystem;

std::string pole_display_port(const std::string& port_name) {
  std::string_view name = port_name;
  if (auto cut = name.find(" ("); cut != std::string_view::npos) name = name.substr(0, cut);
  return std::string(detail::trim(name));
}

namespace detail {
namespace {

constexpr auto kWriteTimeout = std::chrono::seconds(2);

bool under_dev(const fs::path& path) {
  auto rel = path.lexically_relative("/dev");
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

bool listed(const std::string& path) {
  try {
    for (const auto& port : platform::enumerate_serial_ports())
      if (port.name == path) return true;
  } catch (const std::exception&) {
  }
  return false;
}

[[noreturn]] void cannot_open(const std::string& port, const std::string& why) {
  throw std::runtime_error("Cannot open " + port + ": " + why);
}

}  // namespace

std::string device_path(const std::string& port) { return port.starts_with('/') ? port : "/dev/" + port; }

platform::SerialPort open_pole_display_port(const std::string& port, std::uint32_t baud) {
  const std::string path = device_path(port);
  if (!listed(path)) {
    const char* refused = "not a serial port (only serial and terminal devices under /dev are opened)";
    if (!under_dev(fs::path(path).lexically_normal())) cannot_open(port, refused);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) cannot_open(port, std::strerror(errno));
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec || !under_dev(real) || !platform::is_terminal_device(real)) cannot_open(port, refused);
  }
  try {
    return platform::SerialPort::open(path, baud, kWriteTimeout);
  } catch (const platform::SerialError& e) {
    cannot_open(port, e.what());
  }
}

}  // namespace detail
}  // namespace brenvik::displays
