// Any text as the scan setting: taken only as a loopback address with a port 1..65535, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brenvik/printer_commands/scan_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto setting = brenvik::printer_commands::parse_scan_setting(text);
  if (setting && (setting->own.a != 127 || setting->port == 0)) std::abort();
  return 0;
}
