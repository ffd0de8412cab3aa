#include "unicode_space.h"

#include <cstdint>

namespace brenvik::displays::detail {
namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the character at `pos` and returns its length in bytes; invalid bytes count as one
// non-space character each.
std::size_t decode(std::string_view s, std::size_t pos, char32_t& out) {
  auto b = static_cast<std::uint8_t>(s[pos]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || pos + len > s.size()) {
    out = 0xFFFD;
    return 1;
  }
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<std::uint8_t>(s[pos + i]) & 0x3F);
  out = c;
  return len;
}

}  // namespace

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last non-space character
  bool seen = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c;
    std::size_t len = decode(text, pos, c);
    if (!is_space(c)) {
      if (!seen) begin = pos;
      seen = true;
      end = pos + len;
    }
    pos += len;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

}  // namespace brenvik::displays::detail
