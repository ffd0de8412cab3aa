// Any bytes: the strict reader either gives a tree that nlohmann's parser agrees with, or refuses
// with its own error; it never crashes, throws anything else or accepts what the lenient one refuses.
// The compact text read without a tree is the tree's compact text, and is refused exactly when the
// tree is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brenvik/json/compact.h"
#include "brenvik/json/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string compact;
  bool compact_read = false;
  try {
    brenvik::json::Cursor cursor(text);
    brenvik::json::read_compact(cursor, compact);
    cursor.expect_end();
    compact_read = true;
  } catch (const brenvik::json::ParseError&) {
  }
  try {
    const auto tree = brenvik::json::parse(text);
    (void)brenvik::json::parse_ordered(text);
    if (tree != nlohmann::json::parse(text)) std::abort();
    if (!compact_read || compact != tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) std::abort();
  } catch (const brenvik::json::ParseError&) {
    if (compact_read) std::abort();
  }
  return 0;
}
