/*
 * Builds the errors that are shown to the user or passed on as JSON. The specific builders pair a
 * fixed code with a full sentence, fill in the printer name, address or reason they are given, and
 * go through one common constructor that leaves the detail empty. A caller can attach a detail
 * afterwards. Both output forms, display text and JSON, take their code string from the same
 * table, so the two agree.
 */
#include "brenvik/print_core/printer_error.h"

namespace brenvik::print {

// These strings leave the program through printer_error_to_json and display_text, so changing one
// changes what readers of that output see. The switch has no default, which lets a compiler warn
// about an enumerator without a case.
std::string_view printer_error_code_text(PrinterErrorCode code) {
  switch (code) {
    case PrinterErrorCode::InvalidDocument: return "invalid_document";
    case PrinterErrorCode::UsbFailed: return "usb_failed";
    case PrinterErrorCode::NetInvalidAddress: return "net_invalid_address";
    case PrinterErrorCode::NetRefused: return "net_refused";
    case PrinterErrorCode::NetUnreachable: return "net_unreachable";
    case PrinterErrorCode::PaperOut: return "paper_out";
    case PrinterErrorCode::CoverOpen: return "cover_open";
    case PrinterErrorCode::PrinterError: return "printer_error";
    case PrinterErrorCode::Interrupted: return "interrupted";
    case PrinterErrorCode::BleOff: return "ble_off";
    case PrinterErrorCode::BleUnavailable: return "ble_unavailable";
    case PrinterErrorCode::BlePermission: return "ble_permission";
    case PrinterErrorCode::BleNotFound: return "ble_not_found";
    case PrinterErrorCode::BleConnectFailed: return "ble_connect_failed";
    case PrinterErrorCode::BleUnsupported: return "ble_unsupported";
    case PrinterErrorCode::Internal: return "internal";
  }
  // Reached only by a value that is none of the enumerators, for example one cast from an integer.
  return "internal";
}

PrinterError make_printer_error(PrinterErrorCode code, std::string_view message) {
  return PrinterError{code, std::string(message), std::nullopt};
}

// The reason is a fragment without a full stop, since it is set in brackets inside the sentence:
// "paper width 70mm" gives "The receipt could not be prepared (paper width 70mm)."
PrinterError invalid_document_error(std::string reason) {
  return make_printer_error(PrinterErrorCode::InvalidDocument,
                            "The receipt could not be prepared (" + std::move(reason) + ").");
}

// Works on its own copy of the error and replaces a detail that was already set; code and message
// stay the same.
PrinterError with_detail(PrinterError error, std::string_view detail) {
  error.detail = std::string(detail);
  return error;
}

// The name is turned into a std::string first because a string_view cannot be joined to a literal
// with +.
PrinterError usb_not_found_error(std::string_view printer_name) {
  return make_printer_error(PrinterErrorCode::UsbFailed,
                            "The printer \"" + std::string(printer_name) +
                                "\" was not found. It may have been removed or renamed.");
}

PrinterError net_invalid_address_error(std::string_view address) {
  return make_printer_error(PrinterErrorCode::NetInvalidAddress,
                            "\"" + std::string(address) +
                                "\" is not a valid printer address. Enter it like 192.168.1.50.");
}

PrinterError net_refused_error(std::string_view address) {
  return make_printer_error(PrinterErrorCode::NetRefused,
                            std::string(address) +
                                " refused the connection. It may be busy with another till, or it is not a "
                                "receipt printer.");
}

PrinterError net_unreachable_error(std::string_view address) {
  return make_printer_error(PrinterErrorCode::NetUnreachable,
                            "Can't reach the printer at " + std::string(address) +
                                ". Check it is on and connected to the same network as this device.");
}

// The space that ends the sentence separates it from the shared hint; the same holds for
// ble_unsupported_error.
PrinterError ble_unavailable_error() {
  return make_printer_error(PrinterErrorCode::BleUnavailable,
                            "Bluetooth printing is not available on this device. " +
                                std::string(printer_messages::kBleHint));
}

PrinterError ble_unsupported_error() {
  return make_printer_error(PrinterErrorCode::BleUnsupported,
                            "This printer does not support Bluetooth LE printing, so Brenvik can't use it. " +
                                std::string(printer_messages::kBleHint));
}

// The code goes in brackets after the message, followed by the detail if there is one:
// "(usb_failed: timeout)" with the detail "timeout", "(usb_failed)" without.
std::string display_text(const PrinterError& error) {
  std::string out = error.message + " (" + std::string(printer_error_code_text(error.code));
  if (error.detail) out += ": " + *error.detail;
  out += ")";
  return out;
}

nlohmann::json printer_error_to_json(const PrinterError& error) {
  nlohmann::json out = {{"code", printer_error_code_text(error.code)}, {"message", error.message}};
  // Without a detail the key is left out, not written as null, so a reader has to test for it.
  if (error.detail) out["detail"] = *error.detail;
  return out;
}

}  // namespace brenvik::print
