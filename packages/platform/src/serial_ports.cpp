/*
 * Lists serial ports from sysfs and tells terminal devices from other paths. Enumeration goes
 * through class/tty, drops entries without a device or chip, and lets classify() climb from the
 * device towards the devices root to find its bus. Missing or unreadable attributes count as
 * absent; failing to open the tty class itself throws.
 */
#include "brenvik/platform/serial_ports.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace brenvik::platform {
namespace fs = std::filesystem;
namespace {

// A sysfs attribute without the newline the kernel appends; nullopt when it cannot be read.
std::optional<std::string> read_attr(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::string value = text.str();
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Parses the whole text as hexadecimal: "0403" gives 1027. Text with a remainder such as "04g3",
// or a value above FFFF, gives nullopt rather than a partial number.
std::optional<std::uint16_t> read_hex16(const fs::path& file) {
  auto text = read_attr(file);
  if (!text || text->empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    unsigned long value = std::stoul(*text, &used, 16);
    if (used != text->size() || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The subsystem link's last component is the name; without a readable link the result is empty and
// matches no bus.
std::string subsystem_of(const fs::path& dir) {
  std::error_code ec;
  fs::path link = fs::read_symlink(dir / "subsystem", ec);
  return ec ? std::string() : link.filename().string();
}

// Climbs from the device upwards, and the nearest match wins. This matters because a USB adapter
// usually sits beneath a PCI controller: starting at the bottom meets the USB identity first.
// Without a match the type stays Other.
void classify(SerialPortInfo& port, const fs::path& device, const fs::path& devices_root) {
  for (fs::path dir = device; !dir.empty() && dir != devices_root && dir != dir.root_path();
       dir = dir.parent_path()) {
    auto vendor = read_hex16(dir / "idVendor");
    auto product = read_hex16(dir / "idProduct");
    if (vendor && product) {
      port.type = SerialPortInfo::Type::Usb;
      port.vendor_id = *vendor;
      port.product_id = *product;
      port.product = read_attr(dir / "product");
      return;
    }
    std::string subsystem = subsystem_of(dir);
    if (subsystem == "bluetooth") {
      port.type = SerialPortInfo::Type::Bluetooth;
      return;
    }
    if (subsystem == "pci") {
      port.type = SerialPortInfo::Type::Pci;
      return;
    }
  }
}

}  // namespace

std::vector<SerialPortInfo> enumerate_serial_ports(const fs::path& sysfs) {
  std::vector<SerialPortInfo> ports;
  std::error_code ec;
  fs::directory_iterator it(sysfs / "class" / "tty", ec);
  if (ec) throw std::runtime_error(ec.message());
  // The device paths below are fully resolved, so the root must be too, or the climb would not
  // recognise where to stop.
  const fs::path devices_root = fs::weakly_canonical(sysfs / "devices", ec);
  for (const auto& entry : it) {
    const fs::path dir = entry.path();
    std::error_code dev_ec;
    const fs::path device = fs::canonical(dir / "device", dev_ec);
    // No device link means a virtual console or pseudo-terminal, not a port.
    if (dev_ec) continue;
    // The 8250 driver registers every legacy slot; one without a chip behind it reports type 0.
    if (auto type = read_attr(dir / "type"); type && *type == "0") continue;
    SerialPortInfo port;
    port.name = "/dev/" + dir.filename().string();
    // Bluetooth serial ports are recognised by name alone, without looking at their ancestors.
    if (dir.filename().string().rfind("rfcomm", 0) == 0)
      port.type = SerialPortInfo::Type::Bluetooth;
    else
      classify(port, device, devices_root);
    ports.push_back(std::move(port));
  }
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return ports;
}

bool is_terminal_device(const fs::path& path, const fs::path& sysfs) {
  struct stat st {};
  // stat follows symbolic links, so a link to a terminal device counts as one.
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned major_no = major(st.st_rdev);
  // Pseudo-terminal slaves (majors 136 to 143) have no sysfs node of their own.
  if (major_no >= 136 && major_no <= 143) return true;
  // sysfs indexes character devices by number: major 4, minor 64 is looked up at dev/char/4:64. A
  // missing node gives an empty subsystem and so false.
  const fs::path node = sysfs / "dev" / "char" / (std::to_string(major_no) + ":" + std::to_string(minor(st.st_rdev)));
  return subsystem_of(node) == "tty";
}

}  // namespace brenvik::platform
