/*
 * Tests listing printers and sending raw jobs, first as a pure function over hand-made entries,
 * then against a private CUPS scheduler. Tests of the commands register them in a table and call
 * them by name through a fake app, which covers the JSON on both sides. The failure test calls the
 * spool function directly to see the error's code, message and detail.
 */
#include "brenvik/printer_commands/spooler.h"

#include <gtest/gtest.h>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/print_core/escpos.h"
#include "brenvik/print_transport/testing/printer_emulator.h"
#include "brenvik/printer_commands/printer_commands.h"
#include "private_cupsd.h"

namespace brenvik::printer_commands {
namespace {

using ipc::Json;
using print::testing::PrinterEmulator;
using testing::PrivateCupsd;
using testing::Queue;

const std::string kDoc = R"({"paperMm":80,"blocks":[{"type":"text","text":"Spooled receipt"}]})";

TEST(SystemPrinters, FiltersVirtualPrintersAndRepeatsThenPutsOfflineLast) {
  // "A" appears twice and the first entry wins, so its offline state and socket port survive.
  // "Faxline Thermal" is dropped along with "Fax", and "fax" shows that case does not matter.
  std::vector<SpoolerEntry> entries = {
      {"A", "socket://a", true},
      {"Microsoft Print to PDF", "PORTPROMPT:", false},
      {"Microsoft XPS Document Writer", "", false},
      {"OneNote (Desktop)", "", false},
      {"Fax", "", false},
      {"Adobe PDF", "", false},
      {"CutePDF Writer", "", false},
      {"PDF24", "", false},
      {"Faxline Thermal", "usb://x", false},
      {"", "usb://nameless", false},
      {"B", "", false},
      {"A", "usb://second", false},
      {"fax", "", false},
      {"C", "usb://c", false},
  };
  // An empty port becomes nullopt, as for "B". Printers that are online keep their input order,
  // while "A" moves from first to last because it is offline.
  EXPECT_EQ(system_printers_from_entries(entries),
            (std::vector<SystemPrinter>{
                {"B", std::nullopt, false}, {"C", "usb://c", false}, {"A", "socket://a", true}}));
  EXPECT_TRUE(system_printers_from_entries({}).empty());
}

class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can start a scheduler
    // without checking again.
    if (auto why = PrivateCupsd::why_not_available()) GTEST_SKIP() << *why;
  }
};

TEST_F(Spooler, ReceiptArrivesThroughTheSchedulerByteForByte) {
  // Declared before the scheduler, so it is destroyed after it and stays reachable for as long as
  // the scheduler runs.
  PrinterEmulator printer;
  PrivateCupsd cupsd({{"Thermal", "socket://" + printer.address()}});
  ASSERT_TRUE(cupsd.running()) << cupsd.log();
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table);

  // vendorId and productId play no part: two targets differing only there print alike.
  for (int i = 0; i < 2; ++i) {
    Json target = {{"kind", "usb"}, {"name", "Thermal"}, {"vendorId", 1208 + i}, {"productId", 3587}};
    auto answer = app->call(table, "printer_print", {{"target", target}, {"doc", kDoc}});
    ASSERT_TRUE(answer.ok) << answer.value.dump() << cupsd.log();
    EXPECT_TRUE(answer.value.is_null());
  }
  // A successful answer does not prove delivery, so wait for both jobs to finish at the emulator
  // before reading its sessions.
  ASSERT_TRUE(printer.wait_finished(2, std::chrono::seconds(30))) << cupsd.log();
  auto expected = print::prepare_print_document_blocking(kDoc);
  for (const auto& session : printer.sessions()) EXPECT_EQ(session.job, expected.value());
}

TEST_F(Spooler, UnknownPrinterAndClosedQueueAreUsbFailures) {
  PrivateCupsd cupsd({{"Closed", "socket://127.0.0.1:9", "Idle", false}});
  ASSERT_TRUE(cupsd.running()) << cupsd.log();

  auto r = spool_raw_print_job_blocking("Café Printer", {0x1B, 0x40});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, print::PrinterErrorCode::UsbFailed);
  EXPECT_EQ(r.error().message,
            "The printer \"Café Printer\" was not found. It may have been removed or renamed.");
  ASSERT_TRUE(r.error().detail);
  // rfind with position 0 is a "starts with" test. The prefix names the step that failed: opening
  // for an unknown name, starting the document for a queue that exists but refuses jobs.
  EXPECT_EQ(r.error().detail->rfind("OpenPrinter, ", 0), 0u);

  r = spool_raw_print_job_blocking("Closed", {0x1B, 0x40});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, print::PrinterErrorCode::UsbFailed);
  EXPECT_EQ(r.error().message, print::printer_messages::kUsbDriver);
  ASSERT_TRUE(r.error().detail);
  EXPECT_EQ(r.error().detail->rfind("StartDocPrinter, CUPS error ", 0), 0u) << *r.error().detail;
}

TEST_F(Spooler, ListsInstalledPrintersForThePages) {
  // "Paused" shows that a stopped queue does not count as offline, while the "offline-report"
  // reason does and sends "Backroom" to the end. "Office_Fax" is filtered although "Fax" is not at
  // the start of its name.
  PrivateCupsd cupsd({
      {"Backroom", "socket://127.0.0.1:9101", "Idle", true, {"offline-report"}},
      {"Front", "socket://127.0.0.1:9100"},
      {"Office_Fax", "socket://127.0.0.1:9102"},
      {"Paused", "socket://127.0.0.1:9103", "Stopped"},
  });
  ASSERT_TRUE(cupsd.running()) << cupsd.log();
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table);
  auto answer = app->call(table, "list_printers");
  ASSERT_TRUE(answer.ok);
  // Comparing the written text also pins the key order and the explicit nulls.
  EXPECT_EQ(
      answer.value.dump(),
      R"([{"name":"Front","vendor_id":null,"product_id":null,"port":"socket://127.0.0.1:9100","offline":false},)"
      R"({"name":"Paused","vendor_id":null,"product_id":null,"port":"socket://127.0.0.1:9103","offline":false},)"
      R"({"name":"Backroom","vendor_id":null,"product_id":null,"port":"socket://127.0.0.1:9101","offline":true}])");
}

TEST_F(Spooler, NoSchedulerListsNothing) {
  // The folder is empty, so no scheduler listens at the socket path that CUPS_SERVER is given.
  testing::TempDir nowhere;
  ::setenv("CUPS_SERVER", (nowhere.path / "cups.sock").c_str(), 1);
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table);
  auto answer = app->call(table, "list_printers");
  ::unsetenv("CUPS_SERVER");
  // Asserted after the variable is unset, so a failure here cannot leave it set for later tests.
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json::array());
}

}  // namespace
}  // namespace brenvik::printer_commands
