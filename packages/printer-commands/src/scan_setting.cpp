#include "brenvik/printer_commands/scan_setting.h"

#include <charconv>
#include <string>

#include "brenvik/logging/log.h"

namespace brenvik::printer_commands {
namespace {

// A decimal number of one to five digits at the front of `text`, no sign, no leading blanks.
std::optional<unsigned> take_number(std::string_view& text, unsigned max) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  std::size_t used = static_cast<std::size_t>(end - text.data());
  // Leading zeros count as digits: 00127 is read as 127, while 000127 is refused. On failure
  // `text` is left as it was.
  if (ec != std::errc() || used == 0 || used > 5 || value > max) return std::nullopt;
  text.remove_prefix(used);
  return value;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<ScanSetting> parse_scan_setting(std::string_view text) {
  unsigned groups[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !take_char(text, '.')) return std::nullopt;
    auto g = take_number(text, 255);
    if (!g) return std::nullopt;
    groups[i] = *g;
  }
  if (groups[0] != 127 || !take_char(text, ':')) return std::nullopt;
  auto port = take_number(text, 65535);
  if (!port || *port == 0 || !text.empty()) return std::nullopt;
  return ScanSetting{print::Ipv4{127, static_cast<std::uint8_t>(groups[1]), static_cast<std::uint8_t>(groups[2]),
                                 static_cast<std::uint8_t>(groups[3])},
                     static_cast<std::uint16_t>(*port)};
}

void apply_scan_setting(print::DiscoveryOptions& options, const char* value) {
  if (value == nullptr) return;
  auto setting = parse_scan_setting(value);
  if (!setting) {
    log::warn("brenvik_desktop_core::commands::printer",
              std::string(kPrinterScanVariable) + " ignored: not a loopback address and port");
    return;
  }
  // The address is captured by value because `setting` ends with this call while the options live
  // on.
  options.local_address = [own = setting->own] { return std::optional<print::Ipv4>(own); };
  options.port = setting->port;
}

}  // namespace brenvik::printer_commands
