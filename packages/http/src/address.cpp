/*
 * Breaks a URL into the scheme, host and port that identify its origin and decides whether a token
 * may travel there. libcurl does the parsing, while a second, plain reading of the same text tells
 * whether the host was written the way libcurl understood it. Over https a token may go to any
 * host; over plain http it needs both a loopback host and an unrewritten spelling.
 */
#include "brenvik/http/address.h"

#include <curl/curl.h>

#include <memory>

namespace brenvik::http {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The host exactly as the URL's authority writes it (no user part, no port).
std::string written_host(std::string_view url) {
  auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = url.substr(start + 3);
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // Brackets stay, as in libcurl's host. With no ']' the npos + 1 wraps to 0 and the host is
  // empty.
  if (rest.starts_with('[')) return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

// One part of a dotted quad: 1-3 decimal digits, no leading zero, at most 255.
bool strict_octet(std::string_view part) {
  // Three digits at most also keep `value` from overflowing.
  if (part.empty() || part.size() > 3) return false;
  if (part.size() > 1 && part[0] == '0') return false;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

}  // namespace

std::optional<Origin> origin_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  // Schemes libcurl does not support still parse, so a caller can refuse them by name.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  Origin o{lower(url_part(u.get(), CURLUPART_SCHEME)), lower(url_part(u.get(), CURLUPART_HOST)),
           url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (o.scheme.empty()) return std::nullopt;
  o.host_as_written = lower(written_host(url)) == o.host;
  return o;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  while (true) {
    auto dot = host.find('.');
    if (!strict_octet(host.substr(0, dot))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool may_carry_token(const Origin& origin) {
  if (origin.scheme == "https") return true;
  return origin.scheme == "http" && origin.host_as_written && is_loopback_host(origin.host);
}

}  // namespace brenvik::http
