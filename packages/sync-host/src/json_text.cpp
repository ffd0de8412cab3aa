#include "brenvik/sync_host/json_text.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace brenvik::sync_host {

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not copied yet
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    out.push_back('\\');
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\f': out.push_back('f'); break;
      case '\n': out.push_back('n'); break;
      case '\r': out.push_back('r'); break;
      case '\t': out.push_back('t'); break;
      default:
        out.append("u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void append_json_integer(std::string& out, std::int64_t value) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

namespace {

// Prices and quantities mostly have a few decimals. Such a value is m / 10^k for the smallest k of
// 0..4 whose quotient is exactly `value` (IEEE division is correctly rounded, as reading the text
// back is). With m below 2^50 the value's rounding interval is narrower than 10^-k, so that text is
// the only one of its length and the shortest that reads back: the digits the general algorithm
// gives, written the way it writes numbers from 1e-4 up to 1e15.
bool append_short_decimal(std::string& out, double value) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
  static constexpr double kLimit = 1125899906842624.0;  // 2^50
  double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;  // zero keeps its sign the general way
  for (int k = 0; k <= 4; ++k) {
    double m = std::nearbyint(magnitude * kScale[k]);
    if (m >= kLimit) return false;
    if (m / kScale[k] != magnitude) continue;
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(m)).ptr;
    auto n = static_cast<int>(end - digits);
    if (value < 0) out.push_back('-');
    if (k == 0) {
      out.append(digits, end).append(".0");
    } else if (n > k) {
      out.append(digits, static_cast<std::size_t>(n - k)).push_back('.');
      out.append(digits + (n - k), static_cast<std::size_t>(k));
    } else {
      out.append("0.").append(static_cast<std::size_t>(k - n), '0').append(digits, end);
    }
    return true;
  }
  return false;
}

}  // namespace

void append_json_real(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (append_short_decimal(out, value)) return;
  // The library's own shortest-digits formatting, so a number reads exactly as it did in a tree.
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

}  // namespace brenvik::sync_host
