// The printer address as the user typed it: trimming, the default port, and resolution.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "brenvik/print_transport/net.h"
#include "net_internal.h"

namespace brenvik::print {
namespace {

// Length of the UTF-8 white-space character at `pos` (Unicode White_Space), 0 when there is none.
std::size_t white_space_at(std::string_view s, std::size_t pos) {
  // Reads relative to `pos`, which must lie inside `s`. Each multi-byte test checks `left` before
  // touching later bytes, so a sequence cut off at the end is never read past.
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  std::size_t left = s.size() - pos;
  unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (left >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (left >= 3 && c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  // E2 80 8A (U+200A) counts, while E2 80 8B, the zero-width space, falls through to 0 and stays
  // in the address.
  if (left >= 3 && c == 0xE2 && b(1) == 0x80 &&
      (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                                            // U+2000-200A, 2028, 2029, 202F
  if (left >= 3 && c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (left >= 3 && c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// A stray continuation byte or invalid lead counts as 1, so the loops that step by this length
// keep moving forward on malformed text.
std::size_t char_len(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;
}

}  // namespace

bool detail::contains_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); i += char_len(static_cast<unsigned char>(s[i]))) {
    if (white_space_at(s, i) > 0) return true;
  }
  return false;
}

// Text made up of white space alone leaves `start` at the size and gives an empty string.
std::string trim_printer_address(std::string_view address) {
  std::size_t start = 0;
  while (start < address.size()) {
    std::size_t n = white_space_at(address, start);
    if (n == 0) break;
    start += n;
  }
  // The end: walk forward remembering where the last non-space character ended.
  std::size_t end = start;
  // For " a b " the start is 1 and `end` moves to 2, then to 4, which keeps the inner space and
  // returns "a b".
  for (std::size_t i = start; i < address.size();) {
    std::size_t ws = white_space_at(address, i);
    if (ws > 0) {
      i += ws;
    } else {
      i += char_len(static_cast<unsigned char>(address[i]));
      // A character cut short at the end can push `i` past the size, hence the clamp.
      end = std::min(i, address.size());
    }
  }
  return std::string(address.substr(start, end - start));
}

std::string address_with_port(std::string_view trimmed) {
  std::size_t colons = 0;
  for (char c : trimmed) colons += c == ':';
  if (colons == 0) return std::string(trimmed) + ":9100";
  // `front()` is reached only with two or more colons, so the text is not empty here.
  if (colons == 1 || trimmed.front() == '[') return std::string(trimmed);
  return "[" + std::string(trimmed) + "]:9100";
}

}  // namespace brenvik::print

#include <netdb.h>

namespace brenvik::print::detail {

// Returns nullopt for malformed text and failed lookups alike; a returned list has at least one
// address.
std::optional<std::vector<SocketAddress>> resolve_socket_addresses(const std::string& text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = text.substr(0, colon);
  std::string port = text.substr(colon + 1);
  // Five digits at most keep the sum at or below 99999, so it cannot overflow before the range
  // check.
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    // getaddrinfo takes an IPv6 address without its brackets.
    host = host.substr(1, host.size() - 2);
    if (host.find(':') == std::string::npos) return std::nullopt;  // brackets hold IPv6 only
  } else if (host.find_first_of("[]:") != std::string::npos || host.empty()) {
    return std::nullopt;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(value).c_str(), &hints, &list) != 0) return std::nullopt;
  std::vector<SocketAddress> out;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    SocketAddress sa;
    std::memcpy(&sa.storage, ai->ai_addr, ai->ai_addrlen);
    sa.length = ai->ai_addrlen;
    out.push_back(sa);
  }
  ::freeaddrinfo(list);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace brenvik::print::detail
