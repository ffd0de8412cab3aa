/*
 * Sends raw bytes to a CUPS queue as a single job, and lists the queues that look like real
 * printers. Printing keeps a fixed order: find the destination, create the job, start its
 * document, write, finish. A failed step turns the last CUPS error into a PrinterError. Listing
 * copies what CUPS reports into plain entries, which a second function filters and sorts without
 * any CUPS call.
 */
#include "brenvik/printer_commands/spooler.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "brenvik/logging/log.h"

namespace brenvik::printer_commands {
namespace {

using print::PrinterError;

constexpr std::string_view kTarget = "brenvik_desktop_core::commands::printer::spool";
constexpr const char* kJobName = "Brenvik receipt";
constexpr std::string_view kVirtualParts[] = {
    "print to pdf", "xps document writer", "onenote", "fax", "adobe pdf", "cutepdf", "pdf24"};

// The spooler's last error for a failed step, named as the step of a raw job it stands for.
PrinterError spool_error_from_last_error(std::string_view step) {
  // CUPS keeps only the latest status, so this has to run before any further CUPS call.
  ipp_status_t status = cupsLastError();
  std::string code = std::to_string(static_cast<int>(status));
  std::string name = ippErrorString(status);
  log::warn(kTarget, "print: " + std::string(step) + " failed: " + name + " (" + code + ")");
  return print::with_detail(
      print::make_printer_error(print::PrinterErrorCode::UsbFailed, print::printer_messages::kUsbDriver),
      std::string(step) + ", CUPS error " + code + " (" + name + ")");
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

print::Result<std::monostate> spool_raw_print_job_blocking(const std::string& printer_name,
                                                           const std::vector<std::uint8_t>& bytes) {
  // The deleter frees this one destination on each way out of the function; it does not run when
  // the lookup gave null.
  std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> dest(
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer_name.c_str(), nullptr),
      [](cups_dest_t* d) { cupsFreeDests(1, d); });
  if (!dest) {
    return print::with_detail(print::usb_not_found_error(printer_name),
                              std::string("OpenPrinter, ") + cupsLastErrorString());
  }

  int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer_name.c_str(), kJobName, 0, nullptr);
  if (job == 0) return spool_error_from_last_error("StartDocPrinter");

  if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer_name.c_str(), job, kJobName, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    // Built before the cancel below, which is a CUPS request itself and would replace the last
    // error.
    PrinterError error = spool_error_from_last_error("StartPagePrinter");
    // The job exists already; without the cancel it would stay in the queue with no document.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_name.c_str(), job, 0);
    return error;
  }
  std::optional<PrinterError> error;
  // Empty input skips the write but still starts and finishes a document.
  if (!bytes.empty() && cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()),
                                             bytes.size()) != HTTP_STATUS_CONTINUE) {
    error = spool_error_from_last_error("WritePrinter");
  }
  // Finishing also reports a document the spooler did not take whole.
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer_name.c_str()) != IPP_STATUS_OK && !error) {
    error = spool_error_from_last_error("WritePrinter");
  }
  if (error) return *error;
  return std::monostate{};
}

// Drops nameless, repeated and virtual queues, then puts the offline ones last.
std::vector<SystemPrinter> system_printers_from_entries(const std::vector<SpoolerEntry>& entries) {
  std::set<std::string> seen;
  std::vector<SystemPrinter> out;
  for (const auto& e : entries) {
    if (e.name.empty()) continue;
    // For a repeated name the first entry wins, with its port and offline state.
    if (!seen.insert(e.name).second) continue;
    // The parts in kVirtualParts are lower case, so a name like "Office FAX 2" is matched by "fax"
    // only after this.
    std::string lower = lower_ascii(e.name);
    if (std::any_of(std::begin(kVirtualParts), std::end(kVirtualParts),
                    [&](std::string_view part) { return lower.find(part) != std::string::npos; }))
      continue;
    out.push_back({e.name, e.port.empty() ? std::nullopt : std::optional<std::string>(e.port), e.offline});
  }
  // Stable, so the order within each group stays: offline A, B, offline C, D becomes B, D, A, C.
  std::stable_sort(out.begin(), out.end(),
                   [](const SystemPrinter& l, const SystemPrinter& r) { return !l.offline && r.offline; });
  return out;
}

std::vector<SystemPrinter> list_system_printers_blocking() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<SpoolerEntry> entries;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance) continue;  // an instance is the same queue with other defaults
    SpoolerEntry e;
    // A missing name becomes empty, and the filter then drops the entry.
    e.name = d.name ? d.name : "";
    const char* uri = cupsGetOption("device-uri", d.num_options, d.options);
    e.port = uri ? uri : "";
    const char* reasons = cupsGetOption("printer-state-reasons", d.num_options, d.options);
    // The reasons are one text that may hold several keywords, so a search finds "offline" inside
    // "offline-report" as well.
    e.offline = reasons && std::string_view(reasons).find("offline") != std::string_view::npos;
    entries.push_back(std::move(e));
  }
  // The entries hold their own copies of the strings, so the CUPS list can go now.
  cupsFreeDests(count, dests);
  return system_printers_from_entries(entries);
}

}  // namespace brenvik::printer_commands
