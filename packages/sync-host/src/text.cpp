/*
 * Checks UTF-8 strictly and trims Unicode white space from both ends of a text. Trimming uses a
 * lenient decoder that relies on valid input, so text from outside goes through the validity check
 * first. The trimmed result is a view into the caller's text and lives no longer than that text.
 */
#include "brenvik/sync_host/text.h"

#include <cstdint>

namespace brenvik::sync_host {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `i` (valid UTF-8 assumed); returns its length.
std::size_t decode(std::string_view s, std::size_t i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + len > s.size()) len = s.size() - i;
  // The mask keeps the lead byte's payload: for E2 80 A8 it leaves 2, and the two following bytes
  // bring it to U+2028.
  char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  out = c;
  return len;
}

}  // namespace

// Returns 0 for a malformed sequence; `i` must lie inside `s`.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t len;
  char32_t min;
  if ((b & 0xE0) == 0xC0) {
    len = 2, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the last code point: C0 AF decodes to 0x2F,
  // below the two-byte minimum of 0x80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    char32_t c;
    std::size_t len = decode(s, start, c);
    if (!is_white_space(c)) break;
    start += len;
  }
  std::size_t end = s.size();
  // Stopping at `start` keeps an all-space text from being walked past its front; the result is
  // then empty.
  while (end > start) {
    std::size_t begin = end - 1;  // step back to the first byte of the last code point
    while (begin > start && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
    char32_t c;
    decode(s, begin, c);
    if (!is_white_space(c)) break;
    end = begin;
  }
  return s.substr(start, end - start);
}

}  // namespace brenvik::sync_host
