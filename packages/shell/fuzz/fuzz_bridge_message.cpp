// Any bytes as a page message: an invoke, an emit or a bad message, never a crash or a throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brenvik/shell/bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)brenvik::shell::parse_bridge_message(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
