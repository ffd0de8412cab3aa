// One GET of a media URL streamed into a file, with the size limit enforced as it arrives.
// Blocking; call from the blocking pool. Internal to the media core.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace brenvik::media {

struct FetchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FetchOptions {
  long connect_timeout_seconds = 15;
  long read_timeout_seconds = 30;
};

// Makes the process ready for HTTP (once). Throws std::runtime_error when it cannot.
void init_http_client();

// GETs `url` (http and https only, also on redirects) and writes the body into `temp` (created or
// emptied once the response head passed its checks). Gives the body's byte count. Throws FetchError
// with the failure's text; `temp` may then exist and is the caller's to remove.
std::int64_t fetch_to_file(const std::string& url, std::int64_t limit, const std::filesystem::path& temp,
                           const FetchOptions& options);

// "404 Not Found"; "<unknown status code>" in place of the phrase when the code has none.
std::string status_with_reason(long code);

}  // namespace brenvik::media
