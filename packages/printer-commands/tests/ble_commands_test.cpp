// printer_print and printer_find_ble through the BlueZ central, against a stand-in org.bluez.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/print_core/escpos.h"
#include "brenvik/print_transport/testing/fake_bluez.h"
#include "brenvik/printer_commands/printer_commands.h"
#include "test_support.h"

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
  // An ATT write spends 3 bytes of the MTU on its header, so 247 leaves the 244 bytes the print
  // test allows for each write.
  d.mtu = 247;
  // One service with one characteristic that takes writes both with and without response, so the
  // transport has a choice to make.
  d.services = {{"e7810a71-73ae-499d-8c15-faa9aef0c3f2",
                 {{"bef8d6c9-9c21-4c9e-b632-bd58c1009f9f", {"read", "write", "write-without-response"}}}}};
  return d;
}

TEST(BleCommands, ScanThenPrintToTheChosenIdByteForByte) {
  // The fake needs things from the machine that may be absent; the test then skips with the reason
  // rather than failing.
  if (auto why = FakeBluez::why_not_available()) GTEST_SKIP() << *why;
  FakeBluez bluez;
  // The weaker printer is added first, so the answer expected below, strongest signal first,
  // cannot come from the order of adding.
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
  // The id comes from the scan's own answer, which proves that what the scan returns can be used
  // as a print target unchanged.
  Json target = {{"kind", "ble"}, {"id", found.value[0]["id"]}};
  auto printed = app->call(table, "printer_print", {{"target", target}, {"doc", doc}});
  ASSERT_TRUE(printed.ok) << printed.value.dump();
  EXPECT_TRUE(printed.value.is_null());

  // Where the data is cut does not matter here; only the size limit of each piece and the joined
  // bytes do.
  std::vector<std::uint8_t> joined;
  for (const auto& w : bluez.writes()) {
    EXPECT_EQ(w.type, "request");  // both kinds allowed: written with response
    EXPECT_LE(w.bytes.size(), 244u);
    joined.insert(joined.end(), w.bytes.begin(), w.bytes.end());
  }
  // The expected bytes come from preparing the same document directly, so the test pins the
  // transport and not the ESC/POS content.
  EXPECT_EQ(joined, print::prepare_print_document_blocking(doc).value());

  // Switched off after a successful print, so the same transport must notice the change and not
  // rely on its earlier success.
  bluez.set_powered(false);
  found = app->call(table, "printer_find_ble");
  ASSERT_FALSE(found.ok);
  EXPECT_EQ(found.value.dump(),
            R"({"code":"ble_off","message":"Bluetooth is off. Turn it on and try again."})");
  printed = app->call(table, "printer_print", {{"target", target}, {"doc", doc}});
  ASSERT_FALSE(printed.ok);
  EXPECT_EQ(printed.value["code"], "ble_off");
}

// Jobs to a printer that is not there each search for it for the whole search window, one after the
// other. Ten of them queued must hold up neither a picture nor a scan asked meanwhile.
TEST(BleCommands, QueuedJobsToAnAbsentPrinterHoldUpNoOtherCommand) {
  if (auto why = FakeBluez::why_not_available()) GTEST_SKIP() << *why;
  FakeBluez bluez;
  bluez.add_device(device("DC:0D:30:00:00:03", "Bar printer", -50));
  ASSERT_TRUE(bluez.start()) << bluez.error();
  testing::TempDir media;
  testing::write_text(media.path / "images/logo.png", "picture");

  PrinterCommandOptions options;
  print::BleTimings timings;
  // Ten jobs one after the other give 10 x 900 ms = 9 s, the lower bound checked at the end.
  timings.search_window = 900ms;
  timings.search_look_pause = 50ms;
  options.ble = std::make_shared<print::BleTransport>(print::bluez_central(bluez.bus_address()), timings);
  options.ble_scan_time = 50ms;
  options.images.media_root = [root = media.path] { return std::optional<std::filesystem::path>(root); };
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table, options);

  std::mutex mutex;
  std::condition_variable answered;
  std::vector<Json> job_answers;
  // No device has this id, the fake only knows the one ending in 03, so each job uses up its
  // search window.
  const Json target = {{"kind", "ble"}, {"id", "DC:0D:30:00:00:99"}};
  const std::string doc = R"({"paperMm":58,"blocks":[{"type":"text","text":"Nobody hears this"}]})";
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) {
    ipc::Invoke inv;
    inv.command = "printer_print";
    inv.args = {{"target", target}, {"doc", doc}};
    inv.window = "main";
    inv.app = app;
    // The responder refers to locals of this test, which is why the test waits for ten answers
    // before it ends. Notifying under the lock means the waiting side cannot see the tenth answer
    // and destroy the condition variable while notify_all is still running.
    inv.respond = ipc::Responder([&](bool ok, Json value) {
      std::lock_guard lock(mutex);
      job_answers.push_back(ok ? Json("resolved") : value["code"]);
      answered.notify_all();
    });
    ASSERT_TRUE(table.dispatch(std::move(inv)));
  }

  // Asked while the jobs are queued; behind all of them it would be answered only after about 9 s.
  auto picture =
      app->call(table, "printer_load_image", {{"url", "brenvik-media://localhost/images/logo.png"}});
  // Measured from before the first dispatch, so time lost in queueing the ten jobs counts as well.
  auto picture_after = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(picture.ok);
  // Base64 of the seven bytes "picture": two groups of three and one byte over, hence the two "="
  // at the end.
  EXPECT_EQ(picture.value, "cGljdHVyZQ==");
  // The scan has a clock of its own, so a slow picture cannot be blamed on it.
  auto scan_start = std::chrono::steady_clock::now();
  auto found = app->call(table, "printer_find_ble");
  auto scan_took = std::chrono::steady_clock::now() - scan_start;
  ASSERT_TRUE(found.ok) << found.value.dump();
  EXPECT_EQ(found.value.at(0)["name"], "Bar printer");

  std::unique_lock lock(mutex);
  // The predicate also covers answers that came before the wait began; 120 s is only a limit
  // against hanging.
  ASSERT_TRUE(answered.wait_for(lock, 120s, [&] { return job_answers.size() == 10; }));
  auto jobs_took = std::chrono::steady_clock::now() - start;
  // A job that printed would have left "resolved" here, so this also shows that none reached the
  // other printer.
  EXPECT_EQ(job_answers, std::vector<Json>(10, "ble_not_found"));
  // The jobs take at least ten search windows (9 s); a second is generous for a file and a short scan.
  EXPECT_GE(jobs_took, 9s);
  EXPECT_LT(picture_after, 1s);
  EXPECT_LT(scan_took, 1s);
}

}  // namespace
}  // namespace brenvik::printer_commands
