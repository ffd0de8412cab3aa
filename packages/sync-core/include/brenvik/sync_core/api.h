// Requests to the shop backend's sync API (info, table, delta, push) and the reading of its answers
// and error bodies. Wire formats: see WIRE.md beside this package.
//
// Thread rule: `api_send` blocks on the HTTP client, so it runs on the blocking pool.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "brenvik/http/reason_phrase.h"
#include "brenvik/sync_core/http.h"

namespace brenvik::sync {

// api_base + "/v1/shops/" + the shop id as one percent-encoded path segment + "/sync/" + op.
std::string api_url(std::string_view api_base, std::string_view shop_id, std::string_view op);

// One path segment: every byte but ASCII letters, digits and "-", ".", "_", "~" as %XX; a segment of
// only dots has its dots encoded too, so it cannot climb the path.
std::string percent_encode_segment(std::string_view text);
// application/x-www-form-urlencoded pairs joined with "&", in the given order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

using http::reason_phrase;

// (code, message) from {"error": {"code": ..., "message": ...}}; none when the body is not JSON, not
// an object or has no "error". A non-object "error" gives ("unknown_error", "").
std::optional<std::pair<std::string, std::string>> parse_error_body(std::string_view body);

struct ApiRequest {
  std::string op;  // "info", "table", "delta" or "push"
  std::vector<std::pair<std::string, std::string>> query;
  std::string token;                     // bearer token for this unit
  std::optional<nlohmann::json> body;    // POST when present
};

// Sends the request and gives the answer's JSON; once `stop` fires the request is ended at once and
// ActorStopped is thrown. Throws SyncError: transport (no answer, or an
// unreadable 2xx body), HTTP (status outside 200..299, with the error body's code and message or
// "unknown_error" and the reason phrase), decode (a 2xx body that is not JSON).
nlohmann::json api_send(const HttpClient& client, std::string_view api_base, std::string_view shop_id,
                        const ApiRequest& request, std::stop_token stop = {});
// The same, giving the 2xx answer's body as it came, for a caller that reads it itself.
std::string api_send_text(const HttpClient& client, std::string_view api_base, std::string_view shop_id,
                          const ApiRequest& request, std::stop_token stop = {});

// Decodes an answer into the endpoint's type; a failure becomes SyncError (decode) with the
// reader's text.
template <class T>
T decode_answer(const nlohmann::json& answer);

}  // namespace brenvik::sync

#include "brenvik/sync_core/error.h"

template <class T>
T brenvik::sync::decode_answer(const nlohmann::json& answer) {
  try {
    return answer.get<T>();
  } catch (const nlohmann::json::exception& e) {
    throw SyncError::decode(e.what());
  }
}
