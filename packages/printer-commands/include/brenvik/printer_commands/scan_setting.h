// The screen tests' setting for finding network printers: BRENVIK_PRINTER_SCAN="127.a.b.c:port"
// makes `printer_find_network` scan 127.a.b.0/24 on that port as if 127.a.b.c were the computer's own
// address. Only loopback addresses are taken, so the setting can never send a probe off this computer;
// anything else is ignored and the product's defaults stay.
//
// Safe from any thread; the product reads the variable once, when it registers the commands.
#pragma once

#include <optional>
#include <string_view>

#include "brenvik/print_transport/discover.h"

namespace brenvik::printer_commands {

inline constexpr const char* kPrinterScanVariable = "BRENVIK_PRINTER_SCAN";

struct ScanSetting {
  print::Ipv4 own;
  std::uint16_t port = 0;
  bool operator==(const ScanSetting&) const = default;
};

// "127.a.b.c:port" with each group 0..255 and the port 1..65535, nothing else; nullopt otherwise.
std::optional<ScanSetting> parse_scan_setting(std::string_view text);

// The discovery options with the setting applied, when the variable holds a valid one.
void apply_scan_setting(print::DiscoveryOptions& options, const char* value);

}  // namespace brenvik::printer_commands
