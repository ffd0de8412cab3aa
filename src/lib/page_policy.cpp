// The page policy as this start completes it: the backend the program was started with joins
// connect-src, and the media CDN it was given joins img-src and media-src, since the build cannot know
// which ones those are.
#include <optional>
#include <utility>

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

// The scheme ("http" or "https") and the authority ("://host[:port]") of an address as a policy
// names it; nullopt when the policy could not name it as it stands.
std::optional<std::pair<std::string, std::string>> policy_origin(const std::string& url) {
  auto origin = http::origin_of(url);
  if (!origin || (origin->scheme != "http" && origin->scheme != "https") || !policy_host(origin->host) ||
      origin->port.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const bool tls = origin->scheme == "https";
  const bool default_port = origin->port.empty() || origin->port == (tls ? "443" : "80");
  return std::pair{origin->scheme, "://" + origin->host + (default_port ? "" : ":" + origin->port)};
}

}  // namespace

std::vector<std::string> backend_sources(const std::string& api_base) {
  auto origin = policy_origin(api_base);
  if (!origin) {
    log::warn(kLogTarget, "the API base is not an http(s) address; the pages may reach no backend");
    return {};
  }
  const auto& [scheme, authority] = *origin;
  return {scheme + authority, (scheme == "https" ? "wss" : "ws") + authority};
}

std::vector<std::string> media_sources(const std::string& media_base) {
  auto origin = policy_origin(media_base);
  if (!origin || origin->first != "https") return {};
  return {origin->first + origin->second};
}

std::string with_connect_sources(std::string policy, const std::vector<std::string>& sources) {
  return with_sources(std::move(policy), "connect-src", sources);
}

std::string with_sources(std::string policy, std::string_view directive, const std::vector<std::string>& sources) {
  auto at = policy.find(std::string(directive) + " ");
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
