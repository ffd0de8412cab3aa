/*
 * Decodes strict Base64 text into bytes, after dropping Unicode white space from both ends.
 * decode_base64 trims with leading_ws and trailing_ws, which read UTF-8 by hand, then turns each
 * group of four characters into up to three bytes through a lookup table. White space inside the
 * text, missing padding or misplaced padding refuses the whole input, with no partial result. Text
 * that is empty after trimming gives an empty vector, not nullopt.
 */
#include <array>

#include "picture.h"

namespace brenvik::print {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Byte length of the white-space character at `start`, or 0; `start` must be below s.size(). The
// lead byte sets the length: E3 80 80 reads as 0x3000 and gives 3. Four-byte characters give 0, as
// the list above ends at 0x3000.
std::size_t leading_ws(std::string_view s, std::size_t start) {
  const auto b = static_cast<unsigned char>(s[start]);
  std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
  if (n == 0 || start + n > s.size()) return 0;
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : (b & 0x0F);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[start + k]) & 0x3F);
  return is_white_space(cp) ? n : 0;
}

// Length of the white-space character that ends just before `end`, or 0.
std::size_t trailing_ws(std::string_view s, std::size_t end) {
  std::size_t b = end - 1;
  while (b > 0 && end - b < 4 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
  const std::size_t n = leading_ws(s, b);
  // Counts only when the character fills the bytes up to `end` exactly.
  return n == end - b ? n : 0;
}

constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> t{};
  // -1 marks bytes outside the alphabet; '=' is one of them, so the decoder tests for it before
  // the lookup.
  t.fill(-1);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}();

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end) {
    const std::size_t n = leading_ws(text, start);
    if (n == 0) break;
    start += n;
  }
  while (end > start) {
    const std::size_t n = trailing_ws(text, end);
    if (n == 0) break;
    end -= n;
  }
  const std::string_view s = text.substr(start, end - start);
  if (s.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(s.size() / 4 * 3);
  for (std::size_t i = 0; i < s.size(); i += 4) {
    const bool last = i + 4 == s.size();
    int pad = 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = s[i + k];
      if (c == '=') {
        // Padding only at the very end, in the last one or two places.
        if (!last || k < 2) return std::nullopt;
        ++pad;
        // Padding still shifts, which keeps the data at the top of the 24-bit group: "QQ==" gives
        // 0x410000 and the single byte 0x41.
        group <<= 6;
        continue;
      }
      // Refuses data after padding, as in "QQ=A".
      if (pad > 0) return std::nullopt;
      const int v = kValues[static_cast<unsigned char>(c)];
      if (v < 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // Bits beyond the last byte must be zero.
    if ((pad == 1 && (group & 0xFF) != 0) || (pad == 2 && (group & 0xFFFF) != 0)) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

}  // namespace brenvik::print
