/*
 * Drives the printer commands through the command table as a caller would, against emulated
 * network printers on loopback addresses. Each test registers the commands with short timeouts,
 * calls one by name with JSON arguments, and then checks the answer, and where it matters the
 * bytes the emulator received and the log. Failures come back in two shapes: a malformed argument
 * rejects with a plain string, while a bad document or a printer problem rejects with an object
 * that has a code and a message.
 */
#include "brenvik/printer_commands/printer_commands.h"

#include <gtest/gtest.h>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/logging/log.h"
#include "brenvik/print_core/escpos.h"
#include "brenvik/print_transport/testing/printer_emulator.h"
#include "test_support.h"

namespace brenvik::printer_commands {
namespace {

using ipc::Json;
using print::testing::PrinterEmulator;
using namespace std::chrono_literals;

// The document is JSON held in a string, because the "doc" argument must be a string; passing the
// parsed object is one of the error cases below.
const std::string kDoc = R"({"paperMm":58,"blocks":[{"type":"text","text":"Brenvik receipt test"}]})";

// Short waits keep the tests with refused or silent printers quick. A test that needs a slower
// reply raises the value in its own copy.
PrinterCommandOptions fast_options() {
  PrinterCommandOptions options;
  options.net.connect_timeout = 300ms;
  options.net.retry_pause_1 = 10ms;
  options.net.retry_pause_2 = 10ms;
  options.net.status_wait = 200ms;
  options.net.drain_read_timeout = 50ms;
  options.net.drain_limit = 500ms;
  return options;
}

// One registered set of commands with its own app and table. The options are taken by value, so
// later changes to the caller's copy do not reach it.
struct Commands {
  std::shared_ptr<ipc::testing::FakeApp> app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  explicit Commands(PrinterCommandOptions options = fast_options()) {
    register_printer_commands(table, std::move(options));
  }
  ipc::testing::Answer call(const std::string& name, Json args = Json::object()) {
    return app->call(table, name, std::move(args));
  }
};

Json network_target(const std::string& address) { return Json{{"kind", "network"}, {"address", address}}; }

// A successful print answers null, and does so from another thread, so the calling thread is not
// held up by the printer.
TEST(PrinterPrint, ReceiptReachesTheNetworkPrinterByteForByte) {
  PrinterEmulator printer;
  Commands c;
  auto answer = c.call("printer_print", {{"target", network_target(printer.address())}, {"doc", kDoc}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_FALSE(answer.answered_on_calling_thread);
  ASSERT_TRUE(printer.wait_finished(1));
  // The expected bytes come from the library's own document preparation, so this test covers the
  // delivery and not the rendering.
  auto expected = print::prepare_print_document_blocking(kDoc);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(printer.sessions().at(0).job, expected.value());
}

TEST(PrinterPrint, PrinterProblemsRejectWithTheErrorObjectAndAreLogged) {
  testing::TempDir logs;
  log::init_file_output(logs.path, "print.log");
  // Port 0 lets the system pick a free port, which address() then reports.
  PrinterEmulator printer("127.0.0.1", 0, PrinterEmulator::State::PaperOut);
  Commands c;
  auto answer = c.call("printer_print", {{"target", network_target(printer.address())}, {"doc", kDoc}});
  ASSERT_FALSE(answer.ok);
  // Comparing the dumped text also fixes the order of the keys and shows that there is no "detail"
  // here.
  EXPECT_EQ(answer.value.dump(), R"({"code":"paper_out","message":"The printer is out of paper."})");
  ASSERT_TRUE(printer.wait_finished(1));
  // The printer was contacted, yet no job bytes reached it: its state stops the print before the
  // document is sent.
  EXPECT_TRUE(printer.sessions().at(0).job.empty());

  // A refused connection carries the socket error as detail, after the message.
  answer = c.call("printer_print", {{"target", network_target("127.0.0.1:1")}, {"doc", kDoc}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value["code"], "net_refused");
  // The raw string needs the delimiter x because its text contains a closing bracket followed by a
  // quote, which would end a plain R"( )" literal early. Error 111 is ECONNREFUSED on Linux.
  EXPECT_TRUE(answer.value.dump().ends_with(R"x(","detail":"Connection refused (os error 111)"})x"))
      << answer.value.dump();
  // The file is closed before it is read back, so the search runs over a finished log.
  log::close_file_output();
  std::string records = testing::read_text(logs.path / "print.log");
  EXPECT_NE(
      records.find("[brenvik_desktop_core::commands::printer][WARN] print: The printer is out of paper. "
                   "(paper_out)"),
      std::string::npos)
      << records;
  EXPECT_NE(
      records.find("print: 127.0.0.1:1 refused the connection. It may be busy with another till, or it is "
                   "not a receipt printer. (net_refused: Connection refused (os error 111))"),
      std::string::npos)
      << records;
}

// Wherever a case has a valid target, it points at the running emulator, so a contact made in
// error would show in accepted().
TEST(PrinterPrint, BadArgumentsAndDocumentsContactNoPrinter) {
  PrinterEmulator printer;
  testing::TempDir logs;
  log::init_file_output(logs.path, "print.log");
  Commands c;
  struct Case {
    std::string name;
    Json args;
    Json rejection;
  };
  // When both arguments are bad the error names "target", so that one is checked first. The last
  // case has well-formed arguments but no blocks, and so fails later, as a document.
  const Case cases[] = {
      {"doc as an object",
       {{"target", network_target(printer.address())}, {"doc", Json::parse(kDoc)}},
       nullptr},
      {"both bad: target first", {{"target", Json{{"kind", "serial"}}}, {"doc", 5}}, nullptr},
      {"missing doc", {{"target", network_target(printer.address())}}, nullptr},
      {"not a print document",
       {{"target", network_target(printer.address())}, {"doc", R"({"paperMm":58})"}},
       nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto answer = c.call("printer_print", k.args);
    ASSERT_FALSE(answer.ok);
    if (k.name == "not a print document") {
      EXPECT_EQ(answer.value["code"], "invalid_document");
    } else {
      ASSERT_TRUE(answer.value.is_string()) << answer.value.dump();
      std::string text = answer.value;
      // The comparisons bind tighter than || and the conditional comes last, so both "doc" cases
      // give "doc" and the remaining one gives "target".
      std::string key = k.name == "doc as an object" || k.name == "missing doc" ? "doc" : "target";
      EXPECT_EQ(text.rfind("invalid args `" + key + "` for command `printer_print`: ", 0), 0u) << text;
    }
  }
  // The argument error names the argument and the command in plain words.
  const std::pair<Json, std::string> wrong_docs[] = {
      {Json::parse(kDoc), "invalid type: map, expected a string"},
      {Json::array(), "invalid type: sequence, expected a string"},
      {58, "invalid type: integer `58`, expected a string"},
      {false, "invalid type: boolean `false`, expected a string"},
      {nullptr, "invalid type: null, expected a string"},
  };
  // The reason names the JSON type received, and also the value for numbers and booleans, so 58
  // gives "integer `58`".
  for (const auto& [doc, reason] : wrong_docs) {
    auto answer = c.call("printer_print", {{"target", network_target(printer.address())}, {"doc", doc}});
    EXPECT_EQ(answer.value, "invalid args `doc` for command `printer_print`: " + reason) << doc.dump();
  }
  EXPECT_EQ(printer.accepted(), 0u);
  log::close_file_output();
  // Neither bad arguments nor a bad document leave a "print: " record, unlike the printer problems
  // in the test above.
  EXPECT_EQ(testing::read_text(logs.path / "print.log").find("print: "), std::string::npos);
}

// Here an open cover or missing paper is a successful answer naming the status; only a printer
// that cannot be asked rejects.
TEST(PrinterCheckNetwork, AnswersTheStatusOrRejects) {
  PrinterEmulator printer("127.0.0.1", 0, PrinterEmulator::State::CoverOpen);
  Commands c;
  auto answer = c.call("printer_check_network", {{"address", printer.address()}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "coverOpen");
  // The same emulator changes state between two calls, so the second answer shows that the status
  // is asked for afresh.
  printer.set_state(PrinterEmulator::State::PaperOut);
  EXPECT_EQ(c.call("printer_check_network", {{"address", printer.address()}}).value, "paperOut");

  answer = c.call("printer_check_network", {{"address", "127.0.0.1:1"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value["code"], "net_refused");

  // The address is trimmed before it is checked, so a single space is reported as the empty "".
  answer = c.call("printer_check_network", {{"address", " "}});
  EXPECT_EQ(
      answer.value.dump(),
      R"({"code":"net_invalid_address","message":"\"\" is not a valid printer address. Enter it like 192.168.1.50."})");

  // A number is the wrong argument type, so the rejection is a string and not an object with a
  // code.
  answer = c.call("printer_check_network", {{"address", 9100}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(answer.value.is_string());
}

TEST(PrinterFindNetwork, ListsLoopbackPrintersInOrder) {
  auto options = fast_options();
  PrinterEmulator other("127.0.0.9", 0, PrinterEmulator::State::Silent);
  // The search uses one port for all addresses, so the second emulator must take the port that the
  // first was given.
  PrinterEmulator receipt("127.0.0.20", other.port());
  // Stands in for the machine's own address; both emulators share its first three numbers,
  // 127.0.0.
  options.discovery.local_address = [] { return std::optional<print::Ipv4>(print::Ipv4{127, 0, 0, 37}); };
  options.discovery.port = other.port();
  options.discovery.connect_timeout = 300ms;
  // Long enough for the receipt printer's reply on a loaded machine; the silent one waits it out.
  options.discovery.status_wait = 2000ms;
  Commands c(options);
  auto answer = c.call("printer_find_network");
  ASSERT_TRUE(answer.ok);
  std::string port = std::to_string(other.port());
  // The receipt printer at .20 is listed before the silent one at .9, so the order is not that of
  // the numeric addresses. A printer that accepts the connection but gives no status is still
  // listed, with receiptPrinter false.
  EXPECT_EQ(answer.value.dump(), R"([{"address":"127.0.0.20:)" + port +
                                     R"(","ip":"127.0.0.20","receiptPrinter":true},{"address":"127.0.0.9:)" +
                                     port + R"(","ip":"127.0.0.9","receiptPrinter":false}])");

  // Without a local address there is no network to search, and the answer is an empty list.
  options.discovery.local_address = [] { return std::optional<print::Ipv4>(); };
  Commands none(options);
  EXPECT_EQ(none.call("printer_find_network").value, Json::array());
}

}  // namespace
}  // namespace brenvik::printer_commands
