// Timestamps come from server rows: any text is normalised or refused, and a normalised timestamp
// normalises to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brenvik/sync_core/timestamps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto once = brenvik::sync::normalize_timestamp(text);
  if (once) {
    auto twice = brenvik::sync::normalize_timestamp(*once);
    if (!twice || *twice != *once) std::abort();
  }
  return 0;
}
