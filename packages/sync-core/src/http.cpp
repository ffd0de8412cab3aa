/*
 * Sends requests through the shared HTTP client and turns its outcome into a response or an
 * exception, and prepares the base and realtime URLs. A requested stop throws ActorStopped, and a
 * failure with no status throws a transport error.
 */
#include "brenvik/sync_core/http.h"

#include <memory>

#include "brenvik/http/client.h"
#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/stop_signal.h"

namespace brenvik::sync {

HttpClient::HttpClient(HttpLimits limits) : limits_(limits) {}

HttpResponse HttpClient::send(const HttpRequest& request, std::stop_token stop) const {
  http::Policy policy;
  policy.limits.connect = limits_.connect;
  policy.limits.total = limits_.total;
  // Only a POST carries its body; other methods are sent with an empty one.
  http::Request out{request.method, request.url, request.headers, request.method == "POST" ? request.body : "", {}};
  http::Response answer = http::Client::shared().perform(std::move(out), policy, {}, stop);
  if (answer.failure == http::Failure::stopped && stop.stop_requested()) throw ActorStopped{};
  HttpResponse response;
  response.status = answer.status;
  if (!answer.ok()) {
    if (answer.status == 0) throw SyncError::transport(std::move(answer.error));
    // A status did arrive, so the failure is returned beside it and the caller can still act on
    // the code.
    response.body_error = std::move(answer.error);
    return response;
  }
  response.body = std::move(answer.body);
  return response;
}

std::string_view trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

BuiltClient build_http_client(std::string_view api_base, HttpLimits limits) {
  return {std::string(trim_trailing_slashes(api_base)), std::make_shared<HttpClient>(limits)};
}

std::string realtime_url(std::string_view api_base) {
  std::string_view base = trim_trailing_slashes(api_base);
  std::string out;
  // The offsets are the lengths of the prefixes, 8 and 7. A base with neither prefix keeps its
  // text as it is.
  if (base.starts_with("https://")) out = "wss://" + std::string(base.substr(8));
  else if (base.starts_with("http://")) out = "ws://" + std::string(base.substr(7));
  else out = std::string(base);
  return out + "/v1/realtime/ws";
}

}  // namespace brenvik::sync
