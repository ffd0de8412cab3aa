/*
 * Fetches a URL with one GET through the shared HTTP client, turning a failed exchange into an
 * HttpError, and percent-encodes text for use inside a URL.
 */
#include "brenvik/desktop_core/http_client.h"

#include <string_view>

#include "brenvik/http/client.h"

namespace brenvik::desktop_core {

HttpResponse http_get(const std::string& url) {
  http::Policy policy;
  policy.max_redirects = 10;
  http::Request request;
  request.url = url;
  http::Response answer = http::Client::shared().perform(std::move(request), policy);
  if (!answer.ok()) {
    // The answer itself began (not a redirect on the way to it) when its body is what broke off.
    const bool reading = answer.failure == http::Failure::body || answer.failure == http::Failure::too_large;
    throw HttpError((reading ? "error reading response body: " : "error sending request: ") + answer.error);
  }
  return HttpResponse{static_cast<long>(answer.status), std::move(answer.body)};
}

// Works byte by byte, so a multi-byte character becomes several escapes: "é" in UTF-8 gives
// "%C3%A9". Reserved characters such as "&" and "/" are escaped too, so a value cannot end its
// query field early.
std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace brenvik::desktop_core
