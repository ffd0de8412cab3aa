// Any bytes as a change event or a list of them: read, or refused with EventReadError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brenvik/sync_core/event.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)brenvik::sync::read_sync_event(text);
  } catch (const brenvik::sync::EventReadError&) {
  }
  try {
    (void)brenvik::sync::read_sync_events(text);
  } catch (const brenvik::sync::EventReadError&) {
  }
  return 0;
}
