// Any bytes: the strict reader either gives a tree that nlohmann's parser agrees with, or refuses
// with its own error; it never crashes, throws anything else or accepts what the lenient one refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brenvik/json/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto tree = brenvik::json::parse(text);
    (void)brenvik::json::parse_ordered(text);
    if (tree != nlohmann::json::parse(text)) std::abort();
  } catch (const brenvik::json::ParseError&) {
  }
  return 0;
}
