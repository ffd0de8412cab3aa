/*
 * Builds the sync endpoint's requests, sends them and sorts the outcomes into SyncError kinds, on
 * which the actor's retry delays depend. api_send_text composes URL, headers and body and returns
 * the answer unparsed, and api_send adds JSON parsing on top. A status outside 200 to 299 becomes
 * an Http error carrying the server's code and message where they can be read, an unreadable
 * success body a Transport error, and invalid JSON a Decode error.
 */
#include "brenvik/sync_core/api.h"

#include "brenvik/json/parse.h"
#include "brenvik/sync_core/error.h"

namespace brenvik::sync {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Takes an unsigned char so that bytes from 0x80 up index the table correctly: 0xE9 gives "%E9",
// where a negative char would shift to an index below zero.
void append_escaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// ASCII only and independent of the locale, so the bytes of a multi-byte character are escaped.
bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Invalid UTF-8 sequences become U+FFFD, so that an error body with stray bytes still reads.
std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    // The lead byte gives the length; 0 marks a stray continuation byte or an impossible lead.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= in.size();
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok && len > 1) {
      static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms, surrogates and values past U+10FFFF. C0 AF decodes to 0x2F, below
      // the two-byte minimum 0x80, so it is replaced although its bits are well formed.
      if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a valid character right after a broken lead byte is kept.
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string percent_encode_segment(std::string_view text) {
  // Dots alone would read as a relative path step, so ".." becomes "%2E%2E" while "a.b" keeps its
  // dot.
  bool only_dots = !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || c == '-' || c == '_' || c == '~' || (c == '.' && !only_dots)) out += ch;
    else append_escaped(out, c);
  }
  return out;
}

// Differs from the path encoding: a space becomes a plus, "*" stays and "~" is escaped. The pair q
// and "a b&c" gives "q=a+b%26c". Pairs keep their order, and repeated keys are all written.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto encode = [](std::string& out, std::string_view text) {
    for (char ch : text) {
      auto c = static_cast<unsigned char>(ch);
      if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += ch;
      else if (c == ' ') out += '+';
      else append_escaped(out, c);
    }
  };
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    encode(out, key);
    out += '=';
    encode(out, value);
  }
  return out;
}

// The base must come without a trailing slash, and op is appended as it is, so it has to be fit
// for a URL already.
std::string api_url(std::string_view api_base, std::string_view shop_id, std::string_view op) {
  std::string url(api_base);
  url.append("/v1/shops/").append(percent_encode_segment(shop_id)).append("/sync/").append(op);
  return url;
}

// None means that the body has no error entry at all, and the caller then falls back to the reason
// phrase. An error entry of an unexpected shape still gives a pair, with "unknown_error" and an
// empty message standing in for what is missing.
std::optional<std::pair<std::string, std::string>> parse_error_body(std::string_view body) {
  auto parsed = json::try_parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& doc = *parsed;
  auto it = doc.find("error");
  if (it == doc.end()) return std::nullopt;
  if (!it->is_object()) return std::pair<std::string, std::string>{"unknown_error", ""};
  auto code = it->find("code");
  auto message = it->find("message");
  return std::pair<std::string, std::string>{
      code != it->end() && code->is_string() ? code->get<std::string>() : "unknown_error",
      message != it->end() && message->is_string() ? message->get<std::string>() : ""};
}

std::string api_send_text(const HttpClient& client, std::string_view api_base, std::string_view shop_id,
                          const ApiRequest& request, std::stop_token stop) {
  HttpRequest http;
  http.method = request.body ? "POST" : "GET";
  http.url = api_url(api_base, shop_id, request.op);
  if (!request.query.empty()) http.url += "?" + form_urlencode(request.query);
  http.headers.emplace_back("Authorization", "Bearer " + request.token);
  if (request.body) {
    http.headers.emplace_back("Content-Type", "application/json");
    // Invalid UTF-8 in a string is replaced; the default handler would throw an exception that is
    // no SyncError.
    http.body = request.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  HttpResponse response = client.send(http, std::move(stop));
  auto status = static_cast<std::uint16_t>(response.status);
  if (response.status < 200 || response.status > 299) {
    // An error body that cannot be read whole counts as empty.
    if (response.body_error) response.body.clear();
    if (auto pair = parse_error_body(utf8_lossy(response.body)))
      throw SyncError::http(status, std::move(pair->first), std::move(pair->second));
    throw SyncError::http(status, "unknown_error", std::string(reason_phrase(response.status)));
  }
  // A success whose body broke off counts as a connection failure, so it is retried like being
  // offline.
  if (response.body_error) throw SyncError::transport(*response.body_error);
  return std::move(response.body);
}

nlohmann::json api_send(const HttpClient& client, std::string_view api_base, std::string_view shop_id,
                        const ApiRequest& request, std::stop_token stop) {
  const std::string body = api_send_text(client, api_base, shop_id, request, std::move(stop));
  try {
    return json::parse(body);
  } catch (const json::ParseError& e) {
    throw SyncError::decode(e.what());
  }
}

}  // namespace brenvik::sync
