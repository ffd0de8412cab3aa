// The engine's requests through the program's HTTP client (http and https only, no redirects
// followed) and the addresses derived from the configured API base.
//
// Thread rule: `send` blocks until the answer is read or a time limit passes, so it runs on the
// blocking pool (the transfer itself runs on the HTTP client's thread, over its shared
// connections); one client may be used from several threads at once. Lifetime: shared by the
// manager's context.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik::sync {

struct HttpLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(10);
  // From sending until the whole body has been read.
  std::chrono::milliseconds total = std::chrono::seconds(60);
};

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // POST only
};

struct HttpResponse {
  unsigned status = 0;
  std::string body;
  // Set when the status arrived but the body could not be read whole (the client's text).
  std::optional<std::string> body_error;
};

class HttpClient {
 public:
  explicit HttpClient(HttpLimits limits = {});
  // Throws SyncError (transport) with the client's text when no status arrives; a body that breaks
  // off after the status is reported in `body_error`. Once `stop` fires the request is ended at once,
  // whatever it waits for, and ActorStopped is thrown.
  HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) const;
  const HttpLimits& limits() const { return limits_; }

 private:
  HttpLimits limits_;
};

struct BuiltClient {
  std::string api_base;  // every trailing "/" removed
  std::shared_ptr<HttpClient> client;
};

// The API base without its trailing "/" and the client with the engine's two time limits.
BuiltClient build_http_client(std::string_view api_base, HttpLimits limits = {});

// Trailing "/" removed, a leading "https://" turned into "wss://" or "http://" into "ws://" (case
// sensitive), then "/v1/realtime/ws" appended.
std::string realtime_url(std::string_view api_base);

// Every trailing "/" removed.
std::string_view trim_trailing_slashes(std::string_view text);

}  // namespace brenvik::sync
