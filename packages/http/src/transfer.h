// One request as the client's thread carries it: its easy handle for the current hop, the policy's
// checks on every hop, and the answer being built. Internal to the client; touched on its thread only
// (`open` may run anywhere before the transfer is handed over).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "brenvik/http/address.h"
#include "brenvik/http/client.h"

namespace brenvik::http::detail {

class Transfer {
 public:
  Transfer(Request request, Policy policy, Stream stream, Client::Done done);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Checks the first request against the policy and prepares its easy handle. False when refused or
  // the handle cannot be made: the response then holds the failure.
  bool open();
  CURL* easy() const { return easy_; }

  // After the multi loop reports the hop done: true when a redirect is to be followed (the easy
  // handle is ready again for the next hop), false when the response is final.
  bool hop_done(CURLcode result);

  // Hands the response to `done` (once).
  void finish();
  void fail(Failure failure, std::string text);

  // Marks the transfer to be ended once `stop` fires (at once when it already has) and calls `wake`
  // (on the thread that fired it) so that the loop ends it without waiting for the peer.
  void watch(const std::stop_token& stop, std::function<void()> wake);
  bool abandoned() const { return abandoned_.load(); }

 private:
  bool configure();  // sets up `easy_` for `url_`
  void begin_hop();
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  bool head_ended();

  Request request_;
  Policy policy_;
  Stream stream_;
  Client::Done done_;

  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {0};
  std::string url_;
  Origin first_origin_;
  int hops_ = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline_;

  // This hop's answer.
  bool head_complete_ = false;
  bool has_location_ = false;
  bool following_ = false;  // a redirect that will be followed: its body is dropped
  std::uint64_t count_ = 0;
  std::optional<Failure> own_failure_;
  std::string own_text_;

  Response response_;
  bool finished_ = false;

  std::atomic<bool> abandoned_{false};
  // Last, so that it is deregistered (waiting for a callback in progress) before anything it touches
  // goes away.
  std::optional<std::stop_callback<std::function<void()>>> on_stop_;
};

}  // namespace brenvik::http::detail
