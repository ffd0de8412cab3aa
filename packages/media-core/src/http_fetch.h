// One GET of a media URL streamed into a file, with the size limit enforced as it arrives. The
// transfer runs on the program's HTTP client thread and holds no other thread. Internal to the media
// core.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brenvik::media {

struct FetchOptions {
  long connect_timeout_seconds = 15;
  long read_timeout_seconds = 30;
  std::optional<std::string> ca_file;  // trust this bundle instead of the system's (tests)
  std::optional<std::string> ca_origin;  // ...for this origin alone (http::Policy)
};

struct FetchOutcome {
  std::int64_t bytes = 0;            // the body's byte count
  std::optional<std::string> error;  // the failure's text
};

// Makes the process ready for HTTP (once). Throws std::runtime_error when it cannot.
void init_http_client();

// Starts a GET of `url` (http and https only, also on redirects) writing the body into `temp`
// (created or emptied once the response head passed its checks) and returns at once. `done` runs
// once on the HTTP client's thread, after the file is closed; it must not block. On failure `temp`
// may exist and is the caller's to remove.
void fetch_to_file(const std::string& url, std::int64_t limit, const std::filesystem::path& temp,
                   const FetchOptions& options, std::function<void(FetchOutcome)> done);

// "404 Not Found"; "<unknown status code>" in place of the phrase when the code has none.
std::string status_with_reason(long code);

}  // namespace brenvik::media
