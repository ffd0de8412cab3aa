// The `brenvik-media` URL scheme: answers the pages' requests for cached files from the media root.
//
// Pure and stateless apart from reading the file; safe on any thread (the window shell calls it on the
// thread that delivered the request). It does not use the media store, so it serves files also while
// the cache is disabled. Only files inside the media root are served; anything else is 404.
//
// Pictures load straight from the scheme. WebKitGTK's media player does not load custom-scheme URLs
// at all (the element fails with MEDIA_ERR_SRC_NOT_SUPPORTED), so a page plays a cached video by
// fetching its local URL and playing a blob: URL of the answer, which seeks normally. A single byte
// range is still answered (206) for callers that ask for part of a file.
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
