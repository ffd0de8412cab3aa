// Addresses as the HTTP client judges them: the origin of a URL, which hosts are this machine, and
// where a bearer token may be sent.
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvik::http {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets; may be empty
  std::string port;    // the scheme's default when the URL names none
  // False when the URL wrote its host in another form than the one connected to (127.1, 0x7f.0.0.1,
  // percent escapes, a long IPv6 form): such a host never counts as this machine.
  bool host_as_written = true;
  bool operator==(const Origin& o) const { return scheme == o.scheme && host == o.host && port == o.port; }
};

// The origin of an absolute URL, or nullopt when it is not one. Any scheme is accepted here (the host
// may then be empty, as in file:///x); the client's policy decides which may be fetched.
std::optional<Origin> origin_of(const std::string& url);

// True only for "localhost", "[::1]" / "::1" and a dotted quad 127.a.b.c whose every part is a decimal
// number 0-255 written without leading zeros. Anything else (127.0.0.300, 0177.0.0.1, 127.1, 0x7f.0.0.1,
// "localhost.") is a name the resolver may send anywhere.
bool is_loopback_host(std::string_view host);

// A bearer token may go over https to any host, over http only to this machine (a loopback host as
// written).
bool may_carry_token(const Origin& origin);

}  // namespace brenvik::http
