// Any bytes as a printer target: read or refused with a text, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brenvik/print_core/printer_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)brenvik::print::read_printer_target(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
