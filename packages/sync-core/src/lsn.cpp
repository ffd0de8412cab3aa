/*
 * Parses log positions written as two hex halves around a slash into one 64-bit number, and orders
 * them by it. Surrounding Unicode white space is trimmed first. Malformed text gives no value and
 * ranks below each valid position.
 */
#include "brenvik/sync_core/lsn.h"

namespace brenvik::sync {
namespace {

// Length of the Unicode White_Space character that starts at `s`, 0 when there is none.
std::size_t space_at_front(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
  if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

// Length of the White_Space character that ends `s`, 0 when there is none.
std::size_t space_at_back(std::string_view s) {
  // The match must span exactly `n` bytes. For a text ending in C2 A0, the last byte alone is no
  // space, and the pair is found at `n` = 2.
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (space_at_front(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view trim(std::string_view s) {
  while (std::size_t n = space_at_front(s)) s.remove_prefix(n);
  while (std::size_t n = space_at_back(s)) s.remove_suffix(n);
  return s;
}

std::optional<std::uint64_t> parse_half(std::string_view s) {
  // One leading plus is allowed, but a plus with no digits after it is refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    // Checked before the shift, which would otherwise push the top four bits out.
    if (value > (UINT64_MAX >> 4)) return std::nullopt;
    value = (value << 4) | digit;
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> parse_lsn(std::string_view text) {
  text = trim(text);
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto hi = parse_half(text.substr(0, slash));
  auto lo = parse_half(text.substr(slash + 1));
  // Each half must fit in 32 bits, so the halves cannot overlap: 1/0 becomes 4294967296, just
  // above 0/FFFFFFFF.
  if (!hi || !lo || *hi > 0xFFFFFFFFu || *lo > 0xFFFFFFFFu) return std::nullopt;
  return (*hi << 32) | *lo;
}

// Compares numbers, not text: 0/9 is less than 0/10. Two malformed texts are equal, whatever they
// contain.
std::strong_ordering lsn_cmp(std::string_view a, std::string_view b) {
  auto pa = parse_lsn(a);
  auto pb = parse_lsn(b);
  if (pa && pb) return *pa <=> *pb;
  if (pa) return std::strong_ordering::greater;
  if (pb) return std::strong_ordering::less;
  return std::strong_ordering::equal;
}

}  // namespace brenvik::sync
