// The printing commands of the pages, for the dispatcher:
//
//   printer_print          (target, doc)  -> null, or rejects with the printer error object
//   list_printers          ()             -> [{name, vendor_id, product_id, port, offline}], never rejects
//   printer_find_network   ()             -> [{address, ip, receiptPrinter}], never rejects
//   printer_check_network  (address)      -> "ready" | "unknown" | "paperOut" | "coverOpen" | "fault"
//   printer_find_ble       ()             -> [{id, name, rssi}], or rejects with the printer error object
//   printer_load_image     (url)          -> base64 text, or null
//   html_to_pdf            (html)         -> the path opened, or rejects with a text
//
// All are task commands; their blocking work (preparing jobs, the spooler, sockets, discovery, HTTP,
// the browser) runs on the runtime's blocking pool, while Bluetooth LE jobs and scans run on the
// transport's own threads and answer from there. Register once, before the first dispatch. Log target `brenvik_desktop_core::commands::printer`.
#pragma once

#include <chrono>
#include <memory>

#include "brenvik/print_transport/ble.h"
#include "brenvik/print_transport/discover.h"
#include "brenvik/print_transport/net.h"
#include "brenvik/printer_commands/html_to_pdf.h"
#include "brenvik/printer_commands/image_loader.h"

namespace brenvik::ipc {
class CommandTable;
}

namespace brenvik::printer_commands {

// What the commands use besides the system defaults; the product registers with the defaults (and the
// screen tests' scan setting, scan_setting.h), tests shorten waits, point discovery at 127.0.0.x and
// put a stand-in Bluetooth stack in place.
struct PrinterCommandOptions {
  print::NetTimings net;
  print::DiscoveryOptions discovery;
  ImageLoadOptions images;
  HtmlToPdfOptions pdf;
  std::shared_ptr<print::BleTransport> ble;  // null: the system's BlueZ, created on first use
  std::chrono::milliseconds ble_scan_time{5000};
};

void register_printer_commands(ipc::CommandTable& table);
void register_printer_commands(ipc::CommandTable& table, PrinterCommandOptions options);

}  // namespace brenvik::printer_commands
