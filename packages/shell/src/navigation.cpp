#include "brenvik/shell/navigation.h"

#include <algorithm>
#include <cctype>

namespace brenvik::shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The web view hands addresses over normalised, but the browser is another program: an address
// with a blank, a control character or a backslash is not passed on as it stands.
bool plain(std::string_view url) {
  return std::none_of(url.begin(), url.end(),
                      [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; });
}

}  // namespace

NavigationPolicy::NavigationPolicy(std::string app_scheme, std::string_view open_pattern)
    : own_prefix_(lower(app_scheme) + "://localhost/"),
      open_(std::string(open_pattern), std::regex::ECMAScript) {}

bool NavigationPolicy::own_origin(std::string_view url) const {
  // Scheme and host compare without regard to case; the path is not compared at all. An address with
  // credentials or a port ("<scheme>://localhost@host/", "<scheme>://localhost:1/") has no such prefix.
  const std::string head = lower(url.substr(0, own_prefix_.size()));
  return head == own_prefix_ || lower(url) == own_prefix_.substr(0, own_prefix_.size() - 1);
}

bool NavigationPolicy::may_open(std::string_view url) const {
  return plain(url) && std::regex_search(url.begin(), url.end(), open_);
}

NavigationVerdict NavigationPolicy::decide(std::string_view url, NavigationKind kind) const {
  if (kind == NavigationKind::Navigation && own_origin(url)) return NavigationVerdict::Stay;
  if (may_open(url)) return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Refuse;
}

}  // namespace brenvik::shell
