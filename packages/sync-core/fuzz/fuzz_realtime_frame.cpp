// Any bytes as a realtime frame: a batch of it never throws (a bad frame is skipped).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "brenvik/sync_core/realtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string last = "0/1";
  (void)brenvik::sync::read_batch({std::string(reinterpret_cast<const char*>(data), size)}, last);
  return 0;
}
