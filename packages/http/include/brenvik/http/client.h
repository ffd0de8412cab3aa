// The one HTTP client of the program (libcurl): every request of the engines, the media cache and the
// commands goes through it, each with a policy of its own.
//
// Thread rule: a Client runs every transfer on one thread of its own (a curl multi loop), so a
// transfer in flight holds no other thread. `start` may be called from any thread, also from inside a
// callback; its callbacks (`Stream`, `done`) run on the client's thread and must not block. `perform`
// blocks the calling thread until the answer is in; never call it from a callback.
//
// Lifetime: `Client::shared()` lives until the process ends and shares its connections (and DNS
// answers) across all requests. A Client of one's own ends, when destroyed, every transfer still in
// flight with the failure `stopped` (each `done` called) and joins its thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik::http {

struct Limits {
  std::chrono::milliseconds connect = std::chrono::seconds(10);
  // From the first request sent to the last byte read, redirects included; none: no limit.
  std::optional<std::chrono::milliseconds> total;
  // The longest the body may stall (no byte arriving), in whole seconds (rounded up); none: no limit.
  std::optional<std::chrono::milliseconds> idle;
};

struct Policy {
  // The schemes allowed for the first request and every redirect (lower case).
  std::vector<std::string> schemes{"http", "https"};
  // Redirects followed before the answer is refused; 0 returns a redirect answer as it is.
  int max_redirects = 0;
  // Refuse a redirect to another origin (scheme, host, port) than the first request's.
  bool same_origin_redirects = false;
  // The largest body taken, checked against the declared length before the body and against the
  // bytes read; none: no limit.
  std::optional<std::uint64_t> max_body_bytes;
  Limits limits;
  std::optional<std::string> ca_file;  // trust this bundle instead of the system's (tests)
  // With `ca_file`: the one origin ("https://host:port") the bundle stands for; every other address,
  // a redirect elsewhere included, keeps the system's trust. None: the bundle stands for every address.
  std::optional<std::string> ca_origin;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent when not empty or when the method is POST
  // Sent as "Authorization: Bearer <token>" only over https or over http to a loopback host (else
  // the request is refused before anything is sent), and never after a redirect to another origin
  // than the first request's (the request goes on without it, and without an "Authorization" header
  // of `headers`). Empty counts as none.
  std::optional<std::string> bearer_token;
};

enum class Failure {
  none,
  refused,    // the policy refused the address, a redirect or the token; nothing (more) was sent
  transport,  // no complete answer head arrived (connection, TLS, time limit before the head)
  body,       // the head arrived but the body broke off
  too_large,  // declared or read body over max_body_bytes
  stopped,    // a Stream callback refused to go on (its text), the caller's stop fired, or the client was destroyed
};

struct Response {
  unsigned status = 0;  // the last answer's status; 0 when none arrived
  std::string body;     // the final answer's body; empty when a Stream took it
  Failure failure = Failure::none;
  std::string error;  // the failure's text (libcurl's for transport and body)
  bool ok() const { return failure == Failure::none; }
};

// Streams the final answer (not a redirect that is followed) to the caller instead of `body`.
// Returning a text stops the transfer with the failure `stopped` and that text.
struct Stream {
  // Once, when the final answer's head is complete: its status and declared length.
  std::function<std::optional<std::string>(unsigned status, std::optional<std::uint64_t> length)> on_head;
  // Each piece of the body, in order.
  std::function<std::optional<std::string>(std::string_view data)> on_data;
};

class Client {
 public:
  using Done = std::function<void(Response)>;

  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The process's client.
  static Client& shared();

  // Starts the request and returns at once; `done` is called exactly once, on the client's thread.
  // Once `stop` fires the transfer is ended at the loop's next turn, whatever it was waiting for,
  // its connection closed, with the failure `stopped` and the text "the request was stopped".
  void start(Request request, Policy policy, Stream stream, Done done, std::stop_token stop = {});
  // Starts the request and waits for its answer (or for `stop`, as above).
  Response perform(Request request, const Policy& policy, Stream stream = {}, std::stop_token stop = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True for 301, 302, 303, 307 and 308.
bool is_redirect_status(unsigned status);

}  // namespace brenvik::http
