/*
 * Builds sync errors by kind. The exception text carries a prefix for display, while the detail
 * keeps the bare message: a decode error for "bad" shows "decode: bad" and keeps "bad". HTTP
 * errors also carry the status and code.
 */
#include "brenvik/sync_core/error.h"

namespace brenvik::sync {

SyncError::SyncError(Kind kind, std::string display, std::string detail, std::uint16_t status, std::string code)
    : std::runtime_error(std::move(display)),
      kind_(kind),
      detail_(std::move(detail)),
      status_(status),
      code_(std::move(code)) {}

SyncError SyncError::http(std::uint16_t status, std::string code, std::string message) {
  // Composed first, because the next line moves `message` and `code` away.
  std::string display = "HTTP " + std::to_string(status) + " " + code + ": " + message;
  return SyncError(Kind::Http, std::move(display), std::move(message), status, std::move(code));
}

SyncError SyncError::transport(std::string text) { return SyncError(Kind::Transport, "transport: " + text, text); }

SyncError SyncError::decode(std::string text) { return SyncError(Kind::Decode, "decode: " + text, text); }

SyncError SyncError::no_access_token() { return SyncError(Kind::NoAccessToken, "no access token", {}); }

SyncError SyncError::db(std::string text) { return SyncError(Kind::Db, "db: " + text, text); }

}  // namespace brenvik::sync
