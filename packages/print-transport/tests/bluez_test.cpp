// The BlueZ central against a stand-in org.bluez on a private bus.
#include <gtest/gtest.h>

#include "brenvik/print_transport/ble.h"
#include "brenvik/print_transport/testing/fake_bluez.h"

namespace brenvik::print {
namespace {

using namespace std::chrono_literals;
using testing::FakeBluez;

// Tests usually add devices, start the fake and only then call transport(), which reads the bus
// address of the running fake.
class Bluez : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp also keeps the test body from running, so a machine that cannot host the
    // fake reports a skip with its reason, not a failure.
    if (auto why = FakeBluez::why_not_available()) GTEST_SKIP() << *why;
  }
  BleTransport transport(FakeBluez& bluez) {
    BleTimings t;
    t.search_window = 300ms;
    t.search_look_pause = 20ms;
    t.connect_retry_pause = 10ms;
    t.final_pause_with_response = 1ms;
    t.final_pause_without_response = 1ms;
    return BleTransport(bluez_central(bluez.bus_address()), t);
  }
};

// The one writable characteristic is 2af1; the others only read or notify, so a job landing
// elsewhere shows a wrong choice. An MTU of 185 leaves 182 bytes of data, as an ATT write spends 3
// on its header.
FakeBluez::Device printer(std::string address, std::uint16_t mtu = 185) {
  FakeBluez::Device d;
  d.address = std::move(address);
  d.name = "RPP02N";
  d.rssi = -60;
  d.mtu = mtu;
  d.services = {
      {"0000180a-0000-1000-8000-00805f9b34fb", {{"00002a29-0000-1000-8000-00805f9b34fb", {"read"}}}},
      {"000018f0-0000-1000-8000-00805f9b34fb",
       {{"00002af0-0000-1000-8000-00805f9b34fb", {"notify"}},
        {"00002af1-0000-1000-8000-00805f9b34fb", {"write-without-response"}}}}};
  return d;
}

TEST_F(Bluez, JobReachesThePrinterCharacteristicInMtuChunks) {
  FakeBluez bluez;
  bluez.add_device(printer("66:22:B3:0A:41:7C"));
  ASSERT_TRUE(bluez.start()) << bluez.error();
  auto t = transport(bluez);
  std::vector<std::uint8_t> job(1000);
  // As 13 is odd, the values repeat only every 256 bytes. Chunks of 182 bytes therefore start with
  // different values (0, 62, 124 and so on), and a lost or swapped chunk changes the joined
  // result.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i * 13);

  auto r = t.send_print_job("66:22:B3:0A:41:7C", job);
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  std::vector<std::uint8_t> joined;
  for (const auto& w : bluez.writes()) {
    EXPECT_EQ(w.characteristic_uuid, "00002af1-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(w.type, "command");
    EXPECT_LE(w.bytes.size(), 182u);
    joined.insert(joined.end(), w.bytes.begin(), w.bytes.end());
  }
  EXPECT_EQ(joined, job);
  // Five full writes of 182 bytes carry 910 bytes and a sixth carries the remaining 90, so six is
  // the fewest that fit.
  EXPECT_EQ(bluez.writes().size(), 6u);
  auto calls = bluez.calls();
  EXPECT_EQ(calls.front(), "Connect 66:22:B3:0A:41:7C");
  EXPECT_EQ(calls.back(), "Disconnect 66:22:B3:0A:41:7C");
}

TEST_F(Bluez, UnseenPrinterIsFoundByScanning) {
  FakeBluez bluez;
  auto d = printer("66:22:B3:0A:41:7D");
  d.known_before_scan = false;
  bluez.add_device(d);
  ASSERT_TRUE(bluez.start()) << bluez.error();
  auto t = transport(bluez);
  auto r = t.send_print_job("66:22:B3:0A:41:7D", {0x1B, 0x40});
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  auto calls = bluez.calls();
  // Discovery has to be stopped before the connection is opened, so these two calls come first,
  // ahead of any Connect.
  EXPECT_EQ(calls.at(0), "StartDiscovery");
  EXPECT_EQ(calls.at(1), "StopDiscovery");
}

TEST_F(Bluez, StackFailuresBecomePrinterErrors) {
  FakeBluez bluez;
  auto refused = printer("66:22:B3:0A:41:01");
  refused.connect_error = "org.bluez.Error.NotPermitted";
  auto failing = printer("66:22:B3:0A:41:02");
  failing.connect_error = "org.bluez.Error.Failed";
  auto unusable = printer("66:22:B3:0A:41:03");
  // The usual 18f0 service is still present, so the added ae30 service alone must turn the result
  // into BleUnsupported.
  unusable.services.push_back(
      {"0000ae30-0000-1000-8000-00805f9b34fb", {{"0000ae01-0000-1000-8000-00805f9b34fb", {"write"}}}});
  for (const auto& d : {refused, failing, unusable}) bluez.add_device(d);
  ASSERT_TRUE(bluez.start()) << bluez.error();
  auto t = transport(bluez);

  EXPECT_EQ(t.send_print_job("66:22:B3:0A:41:01", {1}).error().code, PrinterErrorCode::BlePermission);
  EXPECT_EQ(t.send_print_job("66:22:B3:0A:41:02", {1}).error().code, PrinterErrorCode::BleConnectFailed);
  EXPECT_EQ(t.send_print_job("66:22:B3:0A:41:03", {1}).error().code, PrinterErrorCode::BleUnsupported);
  EXPECT_EQ(t.send_print_job("66:22:B3:0A:41:99", {1}).error().code, PrinterErrorCode::BleNotFound);
  // Powering off comes last because it affects the whole adapter. The address that gave
  // BlePermission above now gives BleOff, so the adapter's state is reported ahead of the device's
  // own connect error.
  bluez.set_powered(false);
  EXPECT_EQ(t.send_print_job("66:22:B3:0A:41:01", {1}).error().code, PrinterErrorCode::BleOff);
  EXPECT_TRUE(bluez.writes().empty());
}

TEST_F(Bluez, NoBluetoothServiceIsUnavailable) {
  FakeBluez bus_without_bluez;
  bus_without_bluez.add_device(printer("66:22:B3:0A:41:7E"));
  const std::string addresses[] = {"unix:path=/nonexistent/bus", ""};
  for (const auto& address : addresses) {
    // The second case: a bus runs, but nobody owns org.bluez on it.
    std::string bus = address;
    if (bus.empty()) {
      ASSERT_TRUE(bus_without_bluez.start_bus_only()) << bus_without_bluez.error();
      bus = bus_without_bluez.bus_address();
    }
    auto t = BleTransport(bluez_central(bus));
    auto r = t.scan_printers(1ms);
    ASSERT_FALSE(r.ok()) << bus;
    EXPECT_EQ(r.error().code, PrinterErrorCode::BleUnavailable) << bus;
    EXPECT_TRUE(r.error().detail) << bus;
  }
}

TEST_F(Bluez, ScanListsNamedDevicesBySignal) {
  FakeBluez bluez;
  auto add = [&](std::string address, std::optional<std::string> name, std::optional<std::int16_t> rssi) {
    FakeBluez::Device d;
    d.address = std::move(address);
    d.name = std::move(name);
    d.rssi = rssi;
    bluez.add_device(d);
  };
  add("00:00:00:00:00:01", "Weak", -70);
  add("00:00:00:00:00:02", "Strong", -40);
  add("00:00:00:00:00:03", "No signal", std::nullopt);
  // This is the strongest signal of the four, yet it is absent from the expected list: a device
  // without a name is dropped.
  add("00:00:00:00:00:04", std::nullopt, -30);
  ASSERT_TRUE(bluez.start()) << bluez.error();
  auto t = transport(bluez);
  auto r = t.scan_printers(20ms);
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  // Stronger signals come first, so -40 precedes -70, and a device without a signal value goes
  // last.
  EXPECT_EQ(r.value(), (std::vector<BlePrinter>{{"00:00:00:00:00:02", "Strong", -40},
                                                {"00:00:00:00:00:01", "Weak", -70},
                                                {"00:00:00:00:00:03", "No signal", std::nullopt}}));
  EXPECT_EQ(bluez.calls(), (std::vector<std::string>{"StartDiscovery", "StopDiscovery"}));
}

}  // namespace
}  // namespace brenvik::print
