/*
 * Fetches one page of sync data over HTTP and turns each outcome into either parsed JSON or an
 * error with a code, a message and a status. The command reads its arguments first and runs the
 * blocking request on the runtime's blocking pool. Failures without a usable HTTP answer carry
 * status 0, and so do successful answers whose body cannot be read. For other statuses the error
 * text comes from the body when it has a readable detail, else from the raw text or the status.
 */
#include "brenvik/sync_host/sync_fetch.h"

#include <memory>
#include <vector>

#include "brenvik/http/client.h"
#include "brenvik/json/parse.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_core/api.h"

namespace brenvik::sync_host {
namespace {

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8_lossy(const std::string& bytes) {
  // Dumping replaces the bad bytes and parsing undoes the quoting and escaping: the byte 0xFF
  // after "a" comes back as "a" followed by U+FFFD.
  auto quoted = nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(quoted).get<std::string>();
}

// Parses JSON strictly: a repeated key, deep nesting or invalid text refuses it (the error body's
// reading rule).
std::optional<nlohmann::json> parse_without_repeats(const std::string& text) { return json::try_parse(text); }

// An optional text member or array slot: absent or null is none; another type makes it unreadable.
bool read_optional_text(const nlohmann::json& v, std::optional<std::string>& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// `ApiErrorBody`: {"error": {"code", "message"}} or the array forms [[code, message]]; false when
// unreadable. `detail_present` tells whether `error` held a detail.
bool read_error_body(const nlohmann::json& body, bool& detail_present, std::optional<std::string>& code,
                     std::optional<std::string>& message) {
  const nlohmann::json* error = nullptr;
  if (body.is_object()) {
    auto it = body.find("error");
    if (it != body.end()) error = &*it;
  } else if (body.is_array()) {
    // In the array form the outer array stands for the body and its single slot for `error`:
    // [["E1", "no stock"]] gives code E1 and message "no stock".
    if (body.size() != 1) return false;
    error = &body[0];
  } else {
    return false;
  }
  detail_present = false;
  if (!error || error->is_null()) return true;
  if (error->is_object()) {
    for (auto it = error->begin(); it != error->end(); ++it) {
      // Other keys are ignored, but a wrong type in either of these makes the whole body
      // unreadable. `code` may already be set by then, so the outputs count only when the result
      // is true.
      if (it.key() == "code" && !read_optional_text(it.value(), code)) return false;
      if (it.key() == "message" && !read_optional_text(it.value(), message)) return false;
    }
  } else if (error->is_array()) {
    if (error->size() != 2) return false;
    if (!read_optional_text((*error)[0], code) || !read_optional_text((*error)[1], message)) return false;
  } else {
    return false;
  }
  // An empty detail object also counts as present, with both texts left unset.
  detail_present = true;
  return true;
}

// A GET of the page with the token policy: the token only over https or to a loopback host, never
// across a redirect to another origin.
http::Policy page_policy(const FetchPageOptions& options) {
  http::Policy policy;
  policy.max_redirects = options.max_redirects;
  policy.limits.connect = options.limits.connect;
  policy.limits.total = options.limits.total;
  return policy;
}

}  // namespace

std::string FetchPageError::to_json() const {
  // The ordered type keeps code, message, status in this order. Replacing invalid UTF-8 matters
  // because dump would otherwise throw on a message with stray bytes.
  nlohmann::ordered_json j;
  j["code"] = code;
  j["message"] = message;
  j["status"] = status;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::variant<nlohmann::json, FetchPageError> fetch_page(const std::string& url, const std::optional<std::string>& token_arg,
                                                        const FetchPageOptions& options) {
  // An empty token is treated as none, so no bearer token is set for it.
  std::optional<std::string> token = token_arg && !token_arg->empty() ? token_arg : std::nullopt;
  try {
    http::Request request;
    request.url = url;
    request.bearer_token = token;
    http::Response answer = http::Client::shared().perform(std::move(request), page_policy(options));
    std::optional<std::string> body_error;
    if (!answer.ok()) {
      // Status 0 means that no HTTP answer came, and a refused request is reported the same way.
      // Past this point there is a real status, though its body may have failed.
      if (answer.status == 0 || answer.failure == http::Failure::refused)
        return FetchPageError{"transport_error", answer.error, 0};
      body_error = answer.error;
    }
    if (answer.status >= 200 && answer.status <= 299) {
      // A 2xx status with a body that was not fully received cannot count as a page.
      if (body_error) return FetchPageError{"parse_error", *body_error, 0};
      try {
        return json::parse(answer.body);
      } catch (const json::ParseError& e) {
        return FetchPageError{"parse_error", e.what(), 0};
      }
    }
    auto status = static_cast<unsigned>(answer.status);
    std::string text = body_error ? std::string() : utf8_lossy(answer.body);
    // The message starts as the raw body, falls back to the reason phrase and then to a fixed
    // text, so it is not empty at this point. A 404 with an empty body shows the phrase for 404.
    FetchPageError error{"unknown_error", text, status};
    if (error.message.empty()) error.message = std::string(sync::reason_phrase(status));
    if (error.message.empty()) error.message = "Request failed";
    if (auto body = parse_without_repeats(text)) {
      bool present = false;
      std::optional<std::string> code, message;
      if (read_error_body(*body, present, code, message) && present) {
        // Each part replaces its default separately: {"error": {"code": "E1"}} changes the code
        // and keeps the message chosen above.
        if (code) error.code = *code;
        if (message) error.message = *message;
      }
    }
    return error;
  } catch (const FetchPageError& e) {
    return e;
  }
}

void register_sync_fetch_command(ipc::CommandTable& table, FetchPageOptions options) {
  table.add_async("sync_fetch_page", [options](ipc::Invoke inv) {
    auto url = ipc::arg<std::string>(inv, "url");
    auto token = ipc::arg<std::optional<std::string>>(inv, "token");
    auto respond = inv.respond;
    inv.app->runtime().spawn_blocking([url = std::move(url), token = std::move(token), respond, options] {
      auto result = fetch_page(url, token, options);
      // The page value is carried over as text into the ipc JSON type. An error is rejected as a
      // string holding JSON, so the page has to parse it.
      if (auto* value = std::get_if<nlohmann::json>(&result)) respond.resolve(ipc::Json::parse(value->dump()));
      else respond.reject(ipc::Json(std::get<FetchPageError>(result).to_json()));
    });
  });
}

}  // namespace brenvik::sync_host
