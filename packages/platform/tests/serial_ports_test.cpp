/*
 * Builds small imitation sysfs trees and checks which ttys enumerate_serial_ports lists, in what
 * order and with what type and USB details. FakeSysfs makes device folders first, then tty entries
 * linking to them, so a port's type has to be found by climbing from the linked device. The last
 * test checks is_terminal_device against real device files and a plain file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "brenvik/platform/serial_ports.h"

namespace fs = std::filesystem;
using brenvik::platform::enumerate_serial_ports;
using brenvik::platform::is_terminal_device;
using brenvik::platform::SerialPortInfo;

namespace {

// A small sysfs: /devices holds the device tree, /class/tty the tty entries linking into it.
class FakeSysfs {
 public:
  FakeSysfs() {
    // Process id and counter make the path unique among live instances; the removal below clears
    // what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("sysfs-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "class" / "tty");
    fs::create_directories(root_ / "bus");
  }
  ~FakeSysfs() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

  // A device directory under /devices, optionally with a subsystem link.
  fs::path device(const std::string& rel, const std::string& subsystem = "") {
    fs::path dir = root_ / "devices" / rel;
    fs::create_directories(dir);
    if (!subsystem.empty()) {
      fs::create_directories(root_ / "bus" / subsystem);
      // As in real sysfs, the last part of the link's target names the subsystem. Parent folders
      // made on the way get no such link.
      fs::create_directory_symlink(root_ / "bus" / subsystem, dir / "subsystem");
    }
    return dir;
  }
  // The added newline imitates sysfs attributes, so a reader has to strip it.
  void attr(const fs::path& dir, const std::string& name, const std::string& value) {
    std::ofstream(dir / name) << value << "\n";
  }
  // A tty entry; `device` empty for a virtual tty.
  fs::path tty(const std::string& name, const fs::path& device = {}) {
    fs::path dir = root_ / "class" / "tty" / name;
    fs::create_directories(dir);
    if (!device.empty()) fs::create_directory_symlink(device, dir / "device");
    return dir;
  }

 private:
  static inline int counter_ = 0;
  fs::path root_;
};

}  // namespace

TEST(SerialPorts, ClassifiesPortsByTheirAncestors) {
  FakeSysfs sys;
  // The USB devices below hang under this PCI controller, so a USB port has a PCI ancestor too and
  // must still be classed as USB.
  auto pci = sys.device("pci0000:00/0000:00:14.0", "pci");
  auto usb_dev = sys.device("pci0000:00/0000:00:14.0/usb1/1-1", "usb");
  sys.attr(usb_dev, "idVendor", "067b");
  sys.attr(usb_dev, "idProduct", "2303");
  // The tty links to the interface 1-1:1.0, while the ids sit one level up on 1-1, so the search
  // has to climb to find them.
  auto usb_if = sys.device("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0", "usb");
  sys.tty("ttyUSB0", usb_if);

  auto described = sys.device("pci0000:00/0000:00:14.0/usb1/1-2", "usb");
  sys.attr(described, "idVendor", "0403");
  sys.attr(described, "idProduct", "6001");
  sys.attr(described, "product", " USB Serial Device ");
  sys.tty("ttyUSB1", sys.device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb"));

  sys.tty("ttyS4", sys.device("pci0000:00/0000:00:16.3", "pci"));
  auto pnp = sys.device("pnp0/00:00", "pnp");
  sys.attr(sys.tty("ttyS0", pnp), "type", "4");
  sys.attr(sys.tty("ttyS1", sys.device("platform/serial8250", "platform")), "type", "0");  // no chip
  sys.tty("tty1");                                                                          // virtual console
  // This adapter also sits below the PCI controller; the nearer bluetooth subsystem has to win.
  auto hci = sys.device("pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/bluetooth/hci0", "bluetooth");
  sys.tty("ttyBT0", hci);
  // It shares the pnp device of ttyS0, which is classed as Other, so only the name can mark this
  // port as Bluetooth.
  sys.tty("rfcomm0", pnp);
  (void)pci;

  auto ports = enumerate_serial_ports(sys.root());
  // Eight entries were made; ttyS1 with type 0 and tty1 without a device are left out. The rest
  // come sorted by name, capitals in byte order, so ttyBT0 stands before ttyS0.
  ASSERT_EQ(ports.size(), 6u);
  EXPECT_EQ(ports[0].name, "/dev/rfcomm0");
  EXPECT_EQ(ports[0].type, SerialPortInfo::Type::Bluetooth);
  EXPECT_EQ(ports[1].name, "/dev/ttyBT0");
  EXPECT_EQ(ports[1].type, SerialPortInfo::Type::Bluetooth);
  EXPECT_EQ(ports[2].name, "/dev/ttyS0");
  EXPECT_EQ(ports[2].type, SerialPortInfo::Type::Other);
  EXPECT_EQ(ports[3].name, "/dev/ttyS4");
  EXPECT_EQ(ports[3].type, SerialPortInfo::Type::Pci);
  EXPECT_EQ(ports[4].name, "/dev/ttyUSB0");
  EXPECT_EQ(ports[4].type, SerialPortInfo::Type::Usb);
  // The attribute text is hexadecimal without a prefix: "067b" is 0x067B.
  EXPECT_EQ(ports[4].vendor_id, 0x067B);
  EXPECT_EQ(ports[4].product_id, 0x2303);
  // This device has no product attribute, which must give no value rather than an empty text.
  EXPECT_FALSE(ports[4].product.has_value());
  EXPECT_EQ(ports[5].name, "/dev/ttyUSB1");
  EXPECT_EQ(ports[5].vendor_id, 0x0403);
  EXPECT_EQ(ports[5].product, " USB Serial Device ");  // as the device reports it, untrimmed
}

TEST(SerialPorts, UnreadableTtyClassFails) {
  // A missing tty class is an error, distinct from an empty list of ports.
  EXPECT_THROW(enumerate_serial_ports("/nonexistent-sysfs"), std::runtime_error);
}

TEST(SerialPorts, TerminalDevices) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);
  fs::path file = fs::temp_directory_path() / ("plain-" + std::to_string(::getpid()));
  std::ofstream(file) << "x";

  EXPECT_TRUE(is_terminal_device(slave));
  // Expected to hold even where the process has no controlling terminal and opening /dev/tty
  // fails.
  EXPECT_TRUE(is_terminal_device("/dev/tty"));
  // This is a character device but no terminal, so the file type alone cannot decide.
  EXPECT_FALSE(is_terminal_device("/dev/null"));
  EXPECT_FALSE(is_terminal_device(file));
  // A missing path gives false, not an exception.
  EXPECT_FALSE(is_terminal_device("/dev/no-such-device"));
  fs::remove(file);
  ::close(master);
}
