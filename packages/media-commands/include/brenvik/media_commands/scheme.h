// The `brenvik-media` URL scheme: answers the pages' requests for cached files from the media root.
//
// Pure and stateless apart from reading the file; safe on any thread (the window shell calls it on the
// thread that delivered the request). It does not use the media store, so it serves files also while
// the cache is disabled. Only files inside the media root are served; anything else is 404.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace brenvik::media {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct MediaSchemeRequest {
  std::string path;     // the URI's path, e.g. "/images/ab/abcd.webp" (a query or fragment is ignored)
  HttpHeaders headers;  // the request's headers; "Range" is honoured
};

struct MediaSchemeResponse {
  int status = 404;
  HttpHeaders headers;
  std::string body;
};

// Serves from <cache dir>/brenvik_media; an unresolvable cache directory answers 404.
MediaSchemeResponse serve_media_request(const MediaSchemeRequest& request);
MediaSchemeResponse serve_media_request(const std::filesystem::path& media_root, const MediaSchemeRequest& request);

}  // namespace brenvik::media
