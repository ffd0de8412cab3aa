#include "brenvik/sync_host/sync_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

#include "brenvik/json/parse.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_core/api.h"

namespace brenvik::sync_host {
namespace {

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

// The origin of an absolute http or https address; none for anything else.
std::optional<Origin> origin_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  Origin o{url_part(u.get(), CURLUPART_SCHEME), url_part(u.get(), CURLUPART_HOST),
           url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  for (auto& c : o.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : o.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (o.scheme != "http" && o.scheme != "https") return std::nullopt;
  return o;
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 in dotted form.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

// Where a bearer token may go: https anywhere, http only to this machine.
bool may_carry_token(const Origin& o) { return o.scheme == "https" || is_loopback_host(o.host); }

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8_lossy(const std::string& bytes) {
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
    if (body.size() != 1) return false;
    error = &body[0];
  } else {
    return false;
  }
  detail_present = false;
  if (!error || error->is_null()) return true;
  if (error->is_object()) {
    for (auto it = error->begin(); it != error->end(); ++it) {
      if (it.key() == "code" && !read_optional_text(it.value(), code)) return false;
      if (it.key() == "message" && !read_optional_text(it.value(), message)) return false;
    }
  } else if (error->is_array()) {
    if (error->size() != 2) return false;
    if (!read_optional_text((*error)[0], code) || !read_optional_text((*error)[1], message)) return false;
  } else {
    return false;
  }
  detail_present = true;
  return true;
}

struct Answer {
  long status = 0;
  std::string body;
  std::string location;  // absolute, for a redirect
  std::optional<std::string> body_error;
};

size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One GET without following redirects. Throws FetchPageError (transport) when no status arrives.
Answer get_once(const std::string& url, const std::optional<std::string>& token, const sync::HttpLimits& limits) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) throw FetchPageError{"transport_error", "cannot create an HTTP handle", 0};
  CURL* c = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Answer answer;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (token) headers.reset(curl_slist_append(nullptr, ("Authorization: Bearer " + *token).c_str()));
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  if (rc != CURLE_OK) {
    std::string text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (answer.status == 0) throw FetchPageError{"transport_error", text, 0};
    answer.body_error = text;
  }
  char* location = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) answer.location = location;
  return answer;
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

std::string FetchPageError::to_json() const {
  nlohmann::ordered_json j;
  j["code"] = code;
  j["message"] = message;
  j["status"] = status;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::variant<nlohmann::json, FetchPageError> fetch_page(const std::string& url, const std::optional<std::string>& token_arg,
                                                        const FetchPageOptions& options) {
  std::optional<std::string> token = token_arg && !token_arg->empty() ? token_arg : std::nullopt;
  try {
    auto first = origin_of(url);
    if (!first) return FetchPageError{"transport_error", "not an absolute http or https address", 0};
    if (token && !may_carry_token(*first))
      return FetchPageError{"transport_error", "an access token is sent only over https or to this machine", 0};
    std::string current = url;
    Answer answer;
    for (int hop = 0;; ++hop) {
      answer = get_once(current, token, options.limits);
      if (!is_redirect(answer.status) || answer.location.empty()) break;
      if (hop >= options.max_redirects) return FetchPageError{"transport_error", "too many redirects", 0};
      auto next = origin_of(answer.location);
      if (!next) return FetchPageError{"transport_error", "redirect to an address that is not http or https", 0};
      // The token stays with the origin it was given for.
      if (token && !(*next == *first)) token.reset();
      current = answer.location;
    }
    if (answer.status >= 200 && answer.status <= 299) {
      if (answer.body_error) return FetchPageError{"parse_error", *answer.body_error, 0};
      try {
        return json::parse(answer.body);
      } catch (const json::ParseError& e) {
        return FetchPageError{"parse_error", e.what(), 0};
      }
    }
    auto status = static_cast<unsigned>(answer.status);
    std::string text = answer.body_error ? std::string() : utf8_lossy(answer.body);
    FetchPageError error{"unknown_error", text, status};
    if (error.message.empty()) error.message = std::string(sync::reason_phrase(status));
    if (error.message.empty()) error.message = "Request failed";
    if (auto body = parse_without_repeats(text)) {
      bool present = false;
      std::optional<std::string> code, message;
      if (read_error_body(*body, present, code, message) && present) {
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
      if (auto* value = std::get_if<nlohmann::json>(&result)) respond.resolve(ipc::Json::parse(value->dump()));
      else respond.reject(ipc::Json(std::get<FetchPageError>(result).to_json()));
    });
  });
}

}  // namespace brenvik::sync_host
