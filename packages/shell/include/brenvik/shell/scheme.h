// Custom URL schemes: a request as the web view hands it over and the response a handler builds.
//
// Handlers run on the main thread, synchronously, once per request; they must answer quickly (a file
// read is fine, a network round trip is not). Ranges are the handler's business: it sees the
// request's headers (e.g. "Range") and may answer 206 with "Content-Range".
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brenvik::shell {

struct SchemeRequest {
  std::string uri;     // "brenvik-media://localhost/images/a.webp?v=3"
  std::string path;    // "/images/a.webp" (no query)
  std::string method;  // "GET"
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (names compare without regard to case), or "".
  std::string header(std::string_view name) const;
};

struct SchemeResponse {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // "Content-Type" sets the type
  std::string body;

  static SchemeResponse not_found();  // 404, text/plain, "Not Found"
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

}  // namespace brenvik::shell
