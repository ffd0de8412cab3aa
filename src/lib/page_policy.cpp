// The page policy as this start completes it: the backend the program was started with joins
// connect-src, since the build cannot know which one that is.
#include "brenvik/http/address.h"
#include "brenvik/logging/log.h"
#include "lib/app.h"

namespace brenvik::app {
namespace {

// A host as a page policy may name it: letters, digits, dots and hyphens, or a bracketed IPv6
// address. Anything else could end the source list or the directive.
bool policy_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    return host.size() > 2 && host.back() == ']' &&
           host.substr(1, host.size() - 2).find_first_not_of("0123456789abcdef:.") == std::string_view::npos;
  }
  return host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string_view::npos;
}

}  // namespace

std::vector<std::string> backend_sources(const std::string& api_base) {
  auto origin = http::origin_of(api_base);
  if (!origin || (origin->scheme != "http" && origin->scheme != "https") || !policy_host(origin->host) ||
      origin->port.find_first_not_of("0123456789") != std::string::npos) {
    log::warn(kLogTarget, "the API base is not an http(s) address; the pages may reach no backend");
    return {};
  }
  const bool tls = origin->scheme == "https";
  const bool default_port = origin->port.empty() || origin->port == (tls ? "443" : "80");
  const std::string authority = "://" + origin->host + (default_port ? "" : ":" + origin->port);
  return {origin->scheme + authority, (tls ? "wss" : "ws") + authority};
}

std::string with_connect_sources(std::string policy, const std::vector<std::string>& sources) {
  auto at = policy.find("connect-src ");
  if (at == std::string::npos) return policy;
  auto end = policy.find(';', at);
  if (end == std::string::npos) end = policy.size();
  std::string added;
  for (const auto& source : sources) {
    const std::string directive = " " + policy.substr(at, end - at) + added + " ";
    if (directive.find(" " + source + " ") == std::string::npos) added += " " + source;
  }
  policy.insert(end, added);
  return policy;
}

}  // namespace brenvik::app
