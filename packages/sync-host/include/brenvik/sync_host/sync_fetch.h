// sync_fetch_page: one GET of a JSON document for the pages, with an optional bearer token, answered
// with the parsed JSON or a uniform error object {"code","message","status"}.
//
// The token goes only over https, or over http to a loopback host, and never across a redirect to
// another origin (the HTTP client's token policy: a loopback host is `localhost`, `[::1]` or a strict
// dotted quad 127.a.b.c); the engine's time limits apply. Blocking: runs on the blocking pool.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "brenvik/ipc/command_table.h"
#include "brenvik/sync_core/http.h"

namespace brenvik::sync_host {

struct FetchPageError {
  std::string code;     // "transport_error", "parse_error", the server's code or "unknown_error"
  std::string message;
  unsigned status = 0;  // the answer's HTTP status; 0 when there was no usable answer
  // Compact JSON, keys in the order code, message, status.
  std::string to_json() const;
};

struct FetchPageOptions {
  sync::HttpLimits limits;
  int max_redirects = 10;
};

// The answer's JSON (objects with their keys in ascending order), or the error.
std::variant<nlohmann::json, FetchPageError> fetch_page(const std::string& url, const std::optional<std::string>& token,
                                                        const FetchPageOptions& options = {});

// Registers `sync_fetch_page` (arguments `url`, optional `token`); a failure rejects with
// FetchPageError::to_json().
void register_sync_fetch_command(ipc::CommandTable& table, FetchPageOptions options = {});

}  // namespace brenvik::sync_host
