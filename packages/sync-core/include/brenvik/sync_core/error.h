// SyncError: the error of every sync engine operation, database failures included.
//
// Five kinds with fixed display texts (what() is the text a page sees). A plain value, thrown by
// engine operations; copyable and safe to hand between threads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brenvik::sync {

class SyncError : public std::runtime_error {
 public:
  enum class Kind { Http, Transport, Decode, NoAccessToken, Db };

  // "HTTP <status> <code>: <message>"
  static SyncError http(std::uint16_t status, std::string code, std::string message);
  // "transport: <text>" (the HTTP client's description)
  static SyncError transport(std::string text);
  // "decode: <text>" (the JSON reader's description)
  static SyncError decode(std::string text);
  // "no access token"
  static SyncError no_access_token();
  // "db: <text>" (the database's message)
  static SyncError db(std::string text);

  Kind kind() const { return kind_; }
  // The kind's own text (HTTP: the message); empty for no_access_token.
  const std::string& detail() const { return detail_; }
  // HTTP only.
  std::uint16_t status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  SyncError(Kind kind, std::string display, std::string detail, std::uint16_t status = 0, std::string code = {});
  Kind kind_;
  std::string detail_;
  std::uint16_t status_ = 0;
  std::string code_;
};

}  // namespace brenvik::sync
