/*
 * Tests how a setting string becomes a loopback address and port, and how that steers printer
 * discovery. One test calls the parser directly; the other edits discovery options through the
 * setting, searches for an emulated printer, then checks that a refused string leaves address and
 * port alone.
 */
#include "brenvik/printer_commands/scan_setting.h"

#include <gtest/gtest.h>

#include "brenvik/print_transport/testing/printer_emulator.h"

namespace brenvik::printer_commands {
namespace {

TEST(ScanSetting, TakesOnlyALoopbackAddressWithAPort) {
  EXPECT_EQ(parse_scan_setting("127.0.0.1:9100"), (ScanSetting{{127, 0, 0, 1}, 9100}));
  EXPECT_EQ(parse_scan_setting("127.255.3.200:65535"), (ScanSetting{{127, 255, 3, 200}, 65535}));
  // The limits are tried one step outside: port 65536 against the accepted 65535, and 256 as an
  // octet.
  for (const char* bad : {"192.168.1.20:9100", "10.0.0.1:9100", "127.0.0.1", "127.0.0.1:", "127.0.0.1:0",
                          "127.0.0.1:65536", "127.0.0.256:9100", "127.0.0:9100", "127.0.0.1:9100x",
                          " 127.0.0.1:9100", "127.0.0.1:+91", "127.0.0.-1:9100", "localhost:9100", ""}) {
    EXPECT_EQ(parse_scan_setting(bad), std::nullopt) << bad;
  }
}

TEST(ScanSetting, PointsDiscoveryAtTheLoopbackPrinter) {
  print::testing::PrinterEmulator printer("127.0.0.9");
  print::DiscoveryOptions options;
  options.connect_timeout = std::chrono::milliseconds(2000);
  options.status_wait = std::chrono::milliseconds(2000);
  std::string value = "127.0.0.1:" + std::to_string(printer.port());
  apply_scan_setting(options, value.c_str());
  auto found = print::discover_network_printers_blocking(options);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (print::NetworkPrinter{"127.0.0.9:" + std::to_string(printer.port()), "127.0.0.9", true}));

  // An address off this computer leaves the product's defaults in place.
  print::DiscoveryOptions untouched;
  apply_scan_setting(untouched, "192.168.1.1:9100");
  EXPECT_FALSE(untouched.local_address);
  EXPECT_EQ(untouched.port, 9100);
}

}  // namespace
}  // namespace brenvik::printer_commands
