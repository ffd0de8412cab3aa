/*
 * Checks how serial ports are found and labelled. Labels are built from hand-made SerialPortInfo
 * values, the search runs over a small sysfs tree in the temporary directory, and the command's
 * answer is compared with a direct call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "brenvik/displays/commands.h"
#include "brenvik/displays/serial_port_list.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "log_capture.h"

namespace fs = std::filesystem;
using brenvik::displays::list_serial_ports;
using brenvik::displays::port_label;
using brenvik::platform::SerialPortInfo;

TEST(SerialPortList, Labels) {
  using Type = SerialPortInfo::Type;
  struct Case {
    SerialPortInfo port;
    std::string label;
  };
  // A product text is shown as it is, leading space included. A missing or empty one gives way to
  // the two ids as four upper-case hex digits each, so 0x00ef becomes 00EF.
  const Case cases[] = {
      {{"/dev/ttyUSB0", Type::Usb, 0x0403, 0x6001, " USB Serial Device"}, "/dev/ttyUSB0 ( USB Serial Device)"},
      {{"/dev/ttyUSB1", Type::Usb, 0x0403, 0x6001, std::nullopt}, "/dev/ttyUSB1 (USB 0403:6001)"},
      {{"/dev/ttyUSB2", Type::Usb, 0x067B, 0x2303, ""}, "/dev/ttyUSB2 (USB 067B:2303)"},
      {{"/dev/ttyUSB3", Type::Usb, 0xabcd, 0x00ef, std::nullopt}, "/dev/ttyUSB3 (USB ABCD:00EF)"},
      {{"/dev/ttyS4", Type::Pci, 0, 0, std::nullopt}, "/dev/ttyS4"},
      {{"/dev/ttyS0", Type::Other, 0, 0, std::nullopt}, "/dev/ttyS0"},
  };
  for (const auto& c : cases) EXPECT_EQ(port_label(c.port), c.label);
}

TEST(SerialPortList, LeavesOutBluetoothPorts) {
  const fs::path sys = fs::temp_directory_path() / ("ports-" + std::to_string(::getpid()));
  fs::remove_all(sys);
  fs::create_directories(sys / "class" / "tty");
  fs::create_directories(sys / "devices" / "usb1" / "1-1");
  std::ofstream(sys / "devices" / "usb1" / "1-1" / "idVendor") << "067b\n";
  std::ofstream(sys / "devices" / "usb1" / "1-1" / "idProduct") << "2303\n";
  // Both entries link to the same USB device, so the name rfcomm0 is all that sets the left-out
  // port apart.
  for (const char* tty : {"ttyUSB0", "rfcomm0"}) {
    fs::create_directories(sys / "class" / "tty" / tty);
    fs::create_directory_symlink(sys / "devices" / "usb1" / "1-1", sys / "class" / "tty" / tty / "device");
  }
  auto ports = list_serial_ports(sys);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].name, "/dev/ttyUSB0");
  EXPECT_EQ(ports[0].label, "/dev/ttyUSB0 (USB 067B:2303)");
  fs::remove_all(sys);
}

TEST(SerialPortList, EnumerationFailureIsAnEmptyListAndAWarning) {
  // Must exist before the call, since it collects only what is logged while it lives.
  LogCapture log;
  EXPECT_TRUE(list_serial_ports("/nonexistent-sysfs").empty());
  EXPECT_NE(log.text().find("[app_lib::commands::pole_display][WARN] list_serial_ports: enumeration failed: "),
            std::string::npos);
}

TEST(SerialPortList, CommandAnswersInline) {
  auto app = brenvik::ipc::testing::FakeApp::create();
  brenvik::ipc::CommandTable table;
  brenvik::displays::register_display_commands(table);
  auto answer = app->call(table, "list_serial_ports");
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.answered_on_calling_thread);
  // The ports are listed a second time here, so the comparison needs them unchanged between the
  // two calls.
  EXPECT_EQ(answer.value, to_json(list_serial_ports()));
}
