/*
 * Turns the raw bytes of one HTTP request into its method, target and Host value. The bytes are
 * first made well-formed UTF-8, which the code point reader relies on; the request line is then
 * split into words and the headers are scanned up to the first Host. The loopback check works on
 * that Host value separately.
 */
#include "oauth_request.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "utf8.h"

namespace brenvik::desktop_core {
namespace {

// Code point at `i` of well-formed UTF-8, and its length.
char32_t code_point(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char b0 = b(0);
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  // Two bytes: C3 A9 gives 3 << 6 | 0x29, which is E9, "é".
  if (b0 < 0xE0) {
    len = 2;
    return char32_t(b0 & 0x1F) << 6 | (b(1) & 0x3F);
  }
  if (b0 < 0xF0) {
    len = 3;
    return char32_t(b0 & 0x0F) << 12 | char32_t(b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  }
  len = 4;
  return char32_t(b0 & 0x07) << 18 | char32_t(b(1) & 0x3F) << 12 | char32_t(b(2) & 0x3F) << 6 | (b(3) & 0x3F);
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Splits by code point rather than byte, so wide spaces such as U+3000 separate words too; runs of
// white space yield no empty words.
std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    char32_t c = code_point(text, i, len);
    if (is_white_space(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      current.clear();
    } else {
      current.append(text.substr(i, len));
    }
    i += len;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

OAuthRequest parse_oauth_request(std::string_view bytes) {
  const std::string text = utf8_lossy(bytes);
  // A view into text, which must stay alive and unchanged while lines are taken from it.
  std::string_view rest = text;
  auto next_line = [&rest]() {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };

  OAuthRequest req;
  auto words = split_white_space(next_line());
  if (!words.empty()) req.method = words[0];
  if (words.size() > 1) {
    req.target = words[1];
    std::size_t q = req.target.find('?');
    // Without a "?" q is npos, and substr then takes the whole target.
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.callback_text = req.target.substr(q + 1);
  }

  while (!rest.empty()) {
    std::string_view line = next_line();
    if (line.empty()) break;  // end of the headers
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (lower(trim(line.substr(0, colon))) == "host") {
      req.host = std::string(trim(line.substr(colon + 1)));
      // The first Host header wins; later ones are not read.
      break;
    }
  }
  return req;
}

// The whole value must match, port included: for port 8080, "localhost" and "localhost:80801" both
// fail.
bool is_loopback_host(const std::optional<std::string>& host, std::uint16_t port) {
  if (!host) return false;
  const std::string suffix = ":" + std::to_string(port);
  const std::string h = lower(*host);
  return h == "127.0.0.1" + suffix || h == "localhost" + suffix;
}

}  // namespace brenvik::desktop_core
