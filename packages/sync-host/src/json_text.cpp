#include "brenvik/sync_host/json_text.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "brenvik/sync_host/text.h"

namespace brenvik::sync_host {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes the escape of a byte below 0x20, a quote or a backslash.
char* write_escape(char* p, unsigned char c) {
  *p++ = '\\';
  switch (c) {
    case '"': *p++ = '"'; break;
    case '\\': *p++ = '\\'; break;
    case '\b': *p++ = 'b'; break;
    case '\f': *p++ = 'f'; break;
    case '\n': *p++ = 'n'; break;
    case '\r': *p++ = 'r'; break;
    case '\t': *p++ = 't'; break;
    default:
      std::memcpy(p, "u00", 3);
      p += 3;
      *p++ = kHex[c >> 4];
      *p++ = kHex[c & 0xF];
  }
  return p;
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not copied yet
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!needs_escape(c)) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    char buf[8];
    out.append(buf, write_escape(buf, c));
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the 8 bytes is below 0x20, a quote, a backslash or 0x80 and above: the bytes that
// are not copied as they stand without a look.
bool any_special(std::uint64_t x) {
  auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  std::uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighs;
  return (below_space | zero_byte(x ^ (kOnes * '"')) | zero_byte(x ^ (kOnes * '\\')) | (x & kHighs)) != 0;
}

}  // namespace

char* write_json_utf8_string(char* p, std::string_view s) {
  *p++ = '"';
  std::size_t i = 0, n = s.size();
  while (i < n) {
    if (n - i >= 8) {  // plain ASCII eight bytes at a time
      std::uint64_t chunk;
      std::memcpy(&chunk, s.data() + i, 8);
      if (!any_special(chunk)) {
        std::memcpy(p, &chunk, 8);
        p += 8;
        i += 8;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (needs_escape(c))
        p = write_escape(p, c);
      else
        *p++ = static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) return nullptr;
    std::memcpy(p, s.data() + i, len);
    p += len;
    i += len;
  }
  *p++ = '"';
  return p;
}

namespace {

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of `v`, two at a time from the end: rows carry a number or three each, and this is
// most of what writing one costs.
char* write_digits(char* p, std::uint64_t v) {
  int n = 1;
  for (std::uint64_t bound = 10; n < 20 && v >= bound; bound *= 10) ++n;
  char* end = p + n;
  char* at = end;
  while (v >= 100) {
    at -= 2;
    std::memcpy(at, kTwoDigits + (v % 100) * 2, 2);
    v /= 100;
  }
  if (v >= 10) {
    at -= 2;
    std::memcpy(at, kTwoDigits + v * 2, 2);
  } else {
    *--at = static_cast<char>('0' + v);
  }
  return end;
}

}  // namespace

char* write_json_integer(char* p, std::int64_t value) {
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0 - magnitude;
  }
  return write_digits(p, magnitude);
}

void append_json_integer(std::string& out, std::int64_t value) {
  char buf[kMaxJsonNumberText];
  out.append(buf, write_json_integer(buf, value));
}

namespace {

// Prices and quantities mostly have a few decimals. Such a value is m / 10^k for the smallest k of
// 0..4 whose quotient is exactly `value` (IEEE division is correctly rounded, as reading the text
// back is). With m below 2^50 the value's rounding interval is narrower than 10^-k, so that text is
// the only one of its length and the shortest that reads back: the digits the general algorithm
// gives, written the way it writes numbers from 1e-4 up to 1e15. Returns nullptr for other values.
char* write_short_decimal(char* p, double value) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
  static constexpr double kLimit = 1125899906842624.0;  // 2^50
  double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return nullptr;  // zero keeps its sign the general way
  for (int k = 0; k <= 4; ++k) {
    double m = std::nearbyint(magnitude * kScale[k]);
    if (m >= kLimit) return nullptr;
    if (m / kScale[k] != magnitude) continue;
    if (value < 0) *p++ = '-';
    if (k == 0) {
      p = write_digits(p, static_cast<std::uint64_t>(m));
      std::memcpy(p, ".0", 2);
      return p + 2;
    }
    if (m >= kScale[k]) {  // digits before the point: written whole, the last k moved up for it
      p = write_digits(p, static_cast<std::uint64_t>(m));
      for (int i = 0; i < k; ++i) p[-i] = p[-i - 1];
      p[-k] = '.';
      return p + 1;
    }
    *p++ = '0';
    *p++ = '.';
    for (double at = m * 10; at < kScale[k]; at *= 10) *p++ = '0';
    return write_digits(p, static_cast<std::uint64_t>(m));
  }
  return nullptr;
}

}  // namespace

char* write_json_real(char* p, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  if (char* end = write_short_decimal(p, value)) return end;
  // The library's own shortest-digits formatting, so a number reads exactly as it did in a tree.
  return nlohmann::detail::to_chars(p, p + kMaxJsonNumberText, value);
}

void append_json_real(std::string& out, double value) {
  char buf[kMaxJsonNumberText];
  out.append(buf, write_json_real(buf, value));
}

}  // namespace brenvik::sync_host
