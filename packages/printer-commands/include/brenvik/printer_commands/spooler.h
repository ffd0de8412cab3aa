// The system print spooler (CUPS here): raw print jobs named "Brenvik receipt" for `usb` targets, and
// the list of installed printers for the pages to choose from.
//
// Both calls block on the spooler: run them on the blocking pool. CUPS keeps one default connection
// per thread, reached through $CUPS_SERVER or the client configuration; nothing else is kept here.
// Log target `brenvik_desktop_core::commands::printer::spool`.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "brenvik/print_core/result.h"

namespace brenvik::printer_commands {

// One raw job with the whole stream. usb_failed for a printer that is not installed (detail
// "OpenPrinter, ...") or a failed spooler step (detail "<step>, CUPS error N (name)").
print::Result<std::monostate> spool_raw_print_job_blocking(const std::string& printer_name,
                                                           const std::vector<std::uint8_t>& bytes);

struct SystemPrinter {
  std::string name;
  std::optional<std::string> port;  // the device URI
  bool offline = false;
  bool operator==(const SystemPrinter&) const = default;
};

// One printer as the spooler describes it.
struct SpoolerEntry {
  std::string name;
  std::string port;  // "" when the spooler gives none
  bool offline = false;
};

// Drops nameless entries, repeated names and the virtual file printers (PDF, XPS, OneNote, fax), then
// lists the offline printers after the others, keeping the spooler's order within each group.
std::vector<SystemPrinter> system_printers_from_entries(const std::vector<SpoolerEntry>& entries);

// The installed printers; empty when the spooler cannot be asked.
std::vector<SystemPrinter> list_system_printers_blocking();

}  // namespace brenvik::printer_commands
