// printer_print and printer_find_ble through the BlueZ central, against a stand-in org.bluez.
#include <gtest/gtest.h>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/print_core/escpos.h"
#include "brenvik/print_transport/testing/fake_bluez.h"
#include "brenvik/printer_commands/printer_commands.h"

namespace brenvik::printer_commands {
namespace {

using ipc::Json;
using print::testing::FakeBluez;
using namespace std::chrono_literals;

FakeBluez::Device device(std::string address, std::string name, std::int16_t rssi) {
  FakeBluez::Device d;
  d.address = std::move(address);
  d.name = std::move(name);
  d.rssi = rssi;
  d.mtu = 247;
  d.services = {{"e7810a71-73ae-499d-8c15-faa9aef0c3f2",
                 {{"bef8d6c9-9c21-4c9e-b632-bd58c1009f9f", {"read", "write", "write-without-response"}}}}};
  return d;
}

TEST(BleCommands, ScanThenPrintToTheChosenIdByteForByte) {
  if (auto why = FakeBluez::why_not_available()) GTEST_SKIP() << *why;
  FakeBluez bluez;
  bluez.add_device(device("DC:0D:30:00:00:01", "Kitchen printer", -80));
  bluez.add_device(device("DC:0D:30:00:00:02", "Counter printer", -45));
  ASSERT_TRUE(bluez.start()) << bluez.error();

  PrinterCommandOptions options;
  print::BleTimings timings;
  timings.final_pause_with_response = 1ms;
  options.ble = std::make_shared<print::BleTransport>(print::bluez_central(bluez.bus_address()), timings);
  options.ble_scan_time = 20ms;
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table, options);

  auto found = app->call(table, "printer_find_ble");
  ASSERT_TRUE(found.ok) << found.value.dump();
  EXPECT_EQ(found.value.dump(), R"([{"id":"DC:0D:30:00:00:02","name":"Counter printer","rssi":-45},)"
                                R"({"id":"DC:0D:30:00:00:01","name":"Kitchen printer","rssi":-80}])");

  const std::string doc = R"({"paperMm":58,"blocks":[{"type":"text","text":"Over the air"}]})";
  Json target = {{"kind", "ble"}, {"id", found.value[0]["id"]}};
  auto printed = app->call(table, "printer_print", {{"target", target}, {"doc", doc}});
  ASSERT_TRUE(printed.ok) << printed.value.dump();
  EXPECT_TRUE(printed.value.is_null());

  std::vector<std::uint8_t> joined;
  for (const auto& w : bluez.writes()) {
    EXPECT_EQ(w.type, "request");  // both kinds allowed: written with response
    EXPECT_LE(w.bytes.size(), 244u);
    joined.insert(joined.end(), w.bytes.begin(), w.bytes.end());
  }
  EXPECT_EQ(joined, print::prepare_print_document_blocking(doc).value());

  bluez.set_powered(false);
  found = app->call(table, "printer_find_ble");
  ASSERT_FALSE(found.ok);
  EXPECT_EQ(found.value.dump(),
            R"({"code":"ble_off","message":"Bluetooth is off. Turn it on and try again."})");
  printed = app->call(table, "printer_print", {{"target", target}, {"doc", doc}});
  ASSERT_FALSE(printed.ok);
  EXPECT_EQ(printed.value["code"], "ble_off");
}

}  // namespace
}  // namespace brenvik::printer_commands
