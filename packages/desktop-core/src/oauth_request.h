// Reading one request of the sign-in loopback server: the request line, the callback text and the
// Host header, from whatever arrived in the server's one receive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik::desktop_core {

struct OAuthRequest {
  std::string method;               // first word of the request line
  std::string target;               // second word; "" when there is none
  std::string path;                 // the target before its first "?"
  std::string callback_text;        // the target after its first "?", as it stands; "" without a "?"
  std::optional<std::string> host;  // the Host header's value, trimmed
};

// The bytes are decoded as UTF-8 with U+FFFD for invalid sequences; the request line is the first
// line (without "\r\n" or "\n") split at runs of white space.
OAuthRequest parse_oauth_request(std::string_view bytes);

// True for "127.0.0.1:<port>" and "localhost:<port>" (the pages' redirect address names localhost),
// so that a page of another site reaching the port through a rebound name is refused.
bool is_loopback_host(const std::optional<std::string>& host, std::uint16_t port);

}  // namespace brenvik::desktop_core
