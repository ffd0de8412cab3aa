// Any bytes as a print document: read or refused with a text, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brenvik/print_core/print_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)brenvik::print::read_print_doc(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
