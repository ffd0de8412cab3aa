/*
 * Checks the two small types that cross the JSON boundary: printer errors going out and printer
 * targets coming in. Errors are built by helper functions and compared as JSON, as display text
 * and by their fixed messages. Targets are read either from text or from already parsed JSON, and
 * both routes return a variant that holds the target or, on failure, the error text.
 */
#include <gtest/gtest.h>

#include "brenvik/print_core/printer_error.h"
#include "brenvik/print_core/printer_target.h"

namespace brenvik::print {
namespace {

TEST(PrinterError, JsonLeavesOutAMissingDetail) {
  const auto e = make_printer_error(PrinterErrorCode::PaperOut, printer_messages::kPaperOut);
  // The whole object is compared, so a "detail" key holding null would fail too.
  EXPECT_EQ(printer_error_to_json(e), nlohmann::json({{"code", "paper_out"}, {"message", "The printer is out of paper."}}));
  EXPECT_EQ(display_text(e), "The printer is out of paper. (paper_out)");
  // A second detail replaces the first; they are not joined.
  const auto d = with_detail(with_detail(e, "first"), "os error 5");
  EXPECT_EQ(printer_error_to_json(d)["detail"], "os error 5");
  EXPECT_EQ(display_text(d), "The printer is out of paper. (paper_out: os error 5)");
}

TEST(PrinterError, FilledMessages) {
  const struct {
    PrinterError error;
    const char* code;
    const char* message;
  } cases[] = {
      {invalid_document_error("paper width 57mm"), "invalid_document",
       "The receipt could not be prepared (paper width 57mm)."},
      {usb_not_found_error("Kitchen"), "usb_failed",
       "The printer \"Kitchen\" was not found. It may have been removed or renamed."},
      {net_invalid_address_error("x:y"), "net_invalid_address",
       "\"x:y\" is not a valid printer address. Enter it like 192.168.1.50."},
      {net_refused_error("10.0.0.9"), "net_refused",
       "10.0.0.9 refused the connection. It may be busy with another till, or it is not a receipt printer."},
      {net_unreachable_error("10.0.0.9"), "net_unreachable",
       "Can't reach the printer at 10.0.0.9. Check it is on and connected to the same network as this device."},
      {ble_unavailable_error(), "ble_unavailable",
       "Bluetooth printing is not available on this device. Use a network (Wi-Fi or Ethernet) receipt printer "
       "instead."},
      {ble_unsupported_error(), "ble_unsupported",
       "This printer does not support Bluetooth LE printing, so Brenvik can't use it. Use a network (Wi-Fi or "
       "Ethernet) receipt printer instead."},
      {make_printer_error(PrinterErrorCode::Internal, printer_messages::kInternal), "internal",
       "Something went wrong while printing. Try again."},
  };
  // The code text is checked beside the message because it goes out in the JSON as "code".
  for (const auto& c : cases) {
    EXPECT_EQ(printer_error_code_text(c.error.code), c.code);
    EXPECT_EQ(c.error.message, c.message);
  }
}

TEST(PrinterTarget, ReadsEachKindSkippingUnknownKeys) {
  auto usb = read_printer_target(R"({"kind":"usb","name":"Front","vendorId":1208,"productId":null})");
  // Index 0 is the target and the other alternative the error string. Stopping here on an error
  // keeps std::get from throwing.
  ASSERT_EQ(usb.index(), 0u);
  EXPECT_EQ(std::get<PrinterTarget>(usb), PrinterTarget(UsbTarget{"Front", 1208, std::nullopt}));
  auto net = printer_target_from_json(nlohmann::json::parse(R"({"kind":"network","address":"192.168.1.50","name":"x"})"));
  EXPECT_EQ(std::get<PrinterTarget>(net), PrinterTarget(NetworkTarget{"192.168.1.50"}));
  // Array form: the kind first, then the fields of that kind.
  auto ble = read_printer_target(R"(["ble","AA:BB"])");
  EXPECT_EQ(std::get<PrinterTarget>(ble), PrinterTarget(BleTarget{"AA:BB"}));
}

TEST(PrinterTarget, ErrorTexts) {
  const struct {
    // Held as std::string because the last case is put together at run time. In that case 32 bytes
    // come before the first bracket, so column 160 is the 128th bracket, where the limit strikes
    // long before the text runs out.
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"kind":"serial","port":"COM3"})", "unknown variant `serial`, expected one of `usb`, `network`, `ble` at line 1 column 16"},
      {R"({"name":"x"})", "missing field `kind` at line 1 column 12"},
      {R"({"kind":"usb","name":"x","vendorId":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 41"},
      {R"({"kind":"ble","id":"a","id":"b"})", "duplicate field `id` at line 1 column 27"},
      {R"({"kind":"network"})", "missing field `address` at line 1 column 18"},
      {R"({"kind":"usb","name":"Till","kind":"network","address":"10.0.0.9"})", "duplicate field `kind` at line 1 column 34"},
      {R"({"kind":"usb","name":"Till","x":)" + std::string(60000, '['), "recursion limit exceeded at line 1 column 160"},
  };
  // If a text were accepted by mistake, std::get would throw and fail the test.
  for (const auto& c : cases) EXPECT_EQ(std::get<std::string>(read_printer_target(c.text)), c.error) << c.text;
  // Already-parsed arguments carry no position.
  EXPECT_EQ(std::get<std::string>(printer_target_from_json({{"kind", "serial"}})),
            "unknown variant `serial`, expected one of `usb`, `network`, `ble`");
}

}  // namespace
}  // namespace brenvik::print
