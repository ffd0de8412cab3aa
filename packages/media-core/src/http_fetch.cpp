#include "http_fetch.h"

#include "brenvik/http/reason_phrase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "brenvik/http/client.h"

namespace brenvik::media {
namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/136.0.0.0 Safari/537.36";

// The temporary file of one transfer; touched only on the HTTP client's thread.
struct FileSink {
  std::string url;
  std::int64_t limit = 0;
  std::filesystem::path temp;
  std::FILE* file = nullptr;
  std::int64_t count = 0;

  std::string too_large() const { return url + " is larger than the cache limit"; }

  // The checks that wait for the final response head: its status, the announced length, then the
  // temporary file is made.
  std::optional<std::string> head(unsigned status, std::optional<std::uint64_t> length) {
    if (status < 200 || status > 299) return "HTTP " + status_with_reason(status) + " for " + url;
    if (length && *length > static_cast<std::uint64_t>(limit)) return too_large();
    file = std::fopen(temp.c_str(), "wb");
    if (!file) return std::string(std::strerror(errno));
    return std::nullopt;
  }

  std::optional<std::string> data(std::string_view bytes) {
    count += static_cast<std::int64_t>(bytes.size());
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::string(std::strerror(errno));
    return std::nullopt;
  }

  // The error text when the file could not be written out whole.
  std::optional<std::string> close() {
    if (!file) return std::nullopt;
    int error = std::fflush(file) == 0 ? 0 : errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    file = nullptr;
    if (error != 0) return std::string(std::strerror(error));
    return std::nullopt;
  }
};

}  // namespace

std::string status_with_reason(long code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03ld", code);
  std::string_view phrase = http::reason_phrase(static_cast<unsigned>(code));
  return std::string(digits) + " " + (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

void init_http_client() { http::Client::shared(); }

void fetch_to_file(const std::string& url, std::int64_t limit, const std::filesystem::path& temp,
                   const FetchOptions& options, std::function<void(FetchOutcome)> done) {
  auto sink = std::make_shared<FileSink>();
  sink->url = url;
  sink->limit = limit;
  sink->temp = temp;
  // Only web addresses may be fetched, also after a redirect: a stored URL must never make the till
  // read a local file or speak another protocol.
  http::Policy policy;
  policy.max_redirects = 10;
  policy.max_body_bytes = static_cast<std::uint64_t>(limit);
  policy.limits.connect = std::chrono::seconds(options.connect_timeout_seconds);
  policy.limits.idle = std::chrono::seconds(options.read_timeout_seconds);
  policy.ca_file = options.ca_file;
  policy.ca_origin = options.ca_origin;
  http::Request request;
  request.url = url;
  request.headers = {{"accept", "*/*"}, {"User-Agent", kUserAgent}};
  http::Stream stream;
  stream.on_head = [sink](unsigned status, std::optional<std::uint64_t> length) { return sink->head(status, length); };
  stream.on_data = [sink](std::string_view bytes) { return sink->data(bytes); };
  http::Client::shared().start(std::move(request), std::move(policy), std::move(stream),
                               [sink, done = std::move(done)](http::Response answer) {
                                 FetchOutcome outcome;
                                 auto close_error = sink->close();
                                 if (answer.failure == http::Failure::too_large) outcome.error = sink->too_large();
                                 else if (!answer.ok()) outcome.error = std::move(answer.error);
                                 else outcome.error = std::move(close_error);
                                 outcome.bytes = sink->count;
                                 done(std::move(outcome));
                               });
}

}  // namespace brenvik::media
