/*
 * Answers the web view's requests for URI schemes. serve_app resolves the path in config.assets,
 * loads the body and adds the page's policy if it has one; serve_custom converts the request and
 * calls the handler registered for its scheme. Both hand a SchemeResponse to finish, which turns
 * it into WebKit's response objects. An asset that cannot be found or loaded ends in a load error
 * through fail, while a custom scheme with no handler, or one whose handler throws, answers 404.
 */
#include <libsoup/soup.h>

#include "brenvik/logging/log.h"
#include "brenvik/shell/page_policy.h"
#include "shell_impl.h"

namespace brenvik::shell {
namespace {

SchemeRequest to_request(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  out.uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  out.path = path ? path : "";
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<SchemeRequest*>(data)->headers.emplace_back(name, value);
        },
        &out);
  }
  return out;
}

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  // The body moves to the heap and is freed with the last reference to the GBytes, so WebKit can
  // read the stream after this function returns, without a copy.
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* out =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(out, response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // The content type goes both on the response object and into the header list below.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(out, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(out, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, out);
  // These drop the local references only; WebKit holds its own on what it still reads.
  g_object_unref(out);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void fail(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void Shell::Impl::serve_app(WebKitURISchemeRequest* request) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  std::string path = raw ? raw : "";
  const AssetEntry* entry = config.assets ? config.assets->resolve(path) : nullptr;
  if (!entry) {
    log::error(kLogTarget, "asset not found: " + path);
    return fail(request, "asset not found: " + path);
  }
  try {
    SchemeResponse response;
    response.body = AssetIndex::load(*entry);
    response.headers.emplace_back("Content-Type", std::string(entry->content_type));
    if (entry->path.ends_with(".html")) {
      if (auto policy = config.page_policies.find(entry->path); policy != config.page_policies.end()) {
        // The page carries its policy in the markup and in a header; with_policy_meta runs before
        // finish, which measures the final body for the stream length.
        response.body = with_policy_meta(response.body, policy->second);
        response.headers.emplace_back("Content-Security-Policy", policy->second);
      }
    }
    finish(request, std::move(response));
  } catch (const std::exception& e) {
    log::error(kLogTarget, e.what());
    fail(request, e.what());
  }
}

void Shell::Impl::serve_custom(WebKitURISchemeRequest* request) {
  std::string_view scheme = webkit_uri_scheme_request_get_scheme(request);
  auto it = schemes.find(scheme);
  // A registered scheme may have an empty handler until set_scheme_handler fills it; its requests
  // get this 404 meanwhile.
  SchemeResponse response = SchemeResponse::not_found();
  if (it != schemes.end() && it->second) {
    try {
      response = it->second(*self, to_request(request));
    } catch (const std::exception& e) {
      log::error(kLogTarget, std::string(scheme) + " request failed: " + e.what());
      response = SchemeResponse::not_found();
    }
  }
  finish(request, std::move(response));
}

}  // namespace brenvik::shell
