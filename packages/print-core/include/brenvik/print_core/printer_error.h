// The one error record of printing: a fixed snake_case code, a user sentence and an optional detail.
//
// Values only; safe to use from any thread. The pages branch on `code` and show `message`; `detail`
// carries technical text (a system error, a byte count) for support and never reaches the message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brenvik::print {

enum class PrinterErrorCode {
  InvalidDocument,
  UsbFailed,
  NetInvalidAddress,
  NetRefused,
  NetUnreachable,
  PaperOut,
  CoverOpen,
  PrinterError,
  Interrupted,
  BleOff,
  BleUnavailable,
  BlePermission,
  BleNotFound,
  BleConnectFailed,
  BleUnsupported,
  Internal,
};

// "invalid_document", "usb_failed", ...: the text the code travels as.
std::string_view printer_error_code_text(PrinterErrorCode code);

struct PrinterError {
  PrinterErrorCode code;
  std::string message;
  std::optional<std::string> detail;

  bool operator==(const PrinterError&) const = default;
};

// The fixed user sentences; {} in a message is filled by the caller of the matching helper below.
namespace printer_messages {
inline constexpr std::string_view kPaperOut = "The printer is out of paper.";
inline constexpr std::string_view kCoverOpen = "The printer cover is open.";
inline constexpr std::string_view kPrinterError =
    "The printer reports an error. Turn it off and on, then try again.";
inline constexpr std::string_view kInterrupted =
    "Printing stopped partway. Check the printer before printing again.";
inline constexpr std::string_view kBleOff = "Bluetooth is off. Turn it on and try again.";
inline constexpr std::string_view kBlePermission =
    "Brenvik is not allowed to use Bluetooth. Allow it in Settings, then try again.";
inline constexpr std::string_view kBleNotFound =
    "The Bluetooth printer was not found. Make sure it is on, nearby and not connected to another phone "
    "or till.";
inline constexpr std::string_view kBleConnectFailed =
    "Could not connect to the Bluetooth printer. Turn it off and on, keep it close, and try again.";
inline constexpr std::string_view kBleHint = "Use a network (Wi-Fi or Ethernet) receipt printer instead.";
inline constexpr std::string_view kInternal = "Something went wrong while printing. Try again.";
inline constexpr std::string_view kUsbDriver =
    "CUPS could not print to this printer. Check it is on and that its driver is installed.";
}  // namespace printer_messages

PrinterError make_printer_error(PrinterErrorCode code, std::string_view message);
// "The receipt could not be prepared ({reason})."
PrinterError invalid_document_error(std::string reason);
PrinterError with_detail(PrinterError error, std::string_view detail);

// Messages with a filled-in part.
PrinterError usb_not_found_error(std::string_view printer_name);
PrinterError net_invalid_address_error(std::string_view address);
PrinterError net_refused_error(std::string_view address);
PrinterError net_unreachable_error(std::string_view address);
PrinterError ble_unavailable_error();
PrinterError ble_unsupported_error();

// "message (code)" or "message (code: detail)"; for log records only.
std::string display_text(const PrinterError& error);

// {"code", "message"} plus "detail" only when there is one.
nlohmann::json printer_error_to_json(const PrinterError& error);

}  // namespace brenvik::print
