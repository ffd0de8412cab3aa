#include "brenvik/desktop_core/oauth_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/logging/log.h"
#include "oauth_request.h"

namespace brenvik::desktop_core {
namespace {

constexpr std::string_view kLog = "brenvik_desktop_core::commands::oauth";
constexpr std::size_t kReadLimit = 4096;
constexpr std::string_view kTokenAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK";
constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kForbidden = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";

using Clock = std::chrono::steady_clock;

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Socket& operator=(Socket&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Write errors are ignored: the browser may have gone, and the server goes on either way.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One receive of at most 4096 bytes is the whole request; a read error is an empty request.
std::string read_request(int fd) {
  char buffer[kReadLimit] = {};
  ssize_t n;
  do n = ::recv(fd, buffer, sizeof buffer, 0);
  while (n < 0 && errno == EINTR);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string page_response() {
  std::string_view page = sign_in_page();
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  out.append(std::to_string(page.size())).append("\r\n\r\n").append(page);
  return out;
}

bool transient_accept_error(int err) {
  return err == EINTR || err == ECONNABORTED || err == EPROTO;
}

// A connection accepted and not yet heard from, and how long it may stay silent.
struct Waiting {
  Socket conn;
  Clock::time_point until;
};

class CallbackServer {
 public:
  CallbackServer(std::vector<Socket> listeners, std::uint16_t port, std::shared_ptr<ipc::AppHandle> app,
                 Clock::time_point deadline, std::chrono::milliseconds request_wait)
      : listeners_(std::move(listeners)), port_(port), app_(std::move(app)), deadline_(deadline),
        request_wait_(request_wait) {}

  // Until the callback has been handed on, the time limit has passed, or accepting fails for good.
  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      auto now = Clock::now();
      if (now >= deadline_) {
        log::info(kLog, "sign-in server on port " + std::to_string(port_) + " stopped after its time limit");
        return;
      }
      std::erase_if(waiting_, [&](const Waiting& w) { return w.until <= now; });
      auto wake = deadline_;
      for (const auto& w : waiting_) wake = std::min(wake, w.until);

      fds.clear();
      for (const auto& l : listeners_) fds.push_back({l.get(), POLLIN, 0});
      for (const auto& w : waiting_) fds.push_back({w.conn.get(), POLLIN, 0});
      auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
      int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
      if (r < 0 && errno != EINTR) {
        log::warn(kLog, "sign-in server on port " + std::to_string(port_) + " stopped: " +
                            std::error_code(errno, std::generic_category()).message());
        return;
      }
      if (r <= 0) continue;

      // Requests first, in the order their connections came; then the connections that arrived.
      std::vector<bool> heard(waiting_.size());
      for (std::size_t i = 0; i < waiting_.size(); ++i) heard[i] = fds[listeners_.size() + i].revents != 0;
      std::size_t i = 0;
      for (auto it = waiting_.begin(); it != waiting_.end(); ++i) {
        if (!heard[i]) {
          ++it;
          continue;
        }
        Socket conn = std::move(it->conn);
        it = waiting_.erase(it);
        if (answer(conn.get(), read_request(conn.get()))) return;  // the connection, then the listeners, close
      }
      for (std::size_t l = 0; l < listeners_.size(); ++l)
        if (fds[l].revents != 0 && !accept_all(listeners_[l].get())) return;
    }
  }

 private:
  // Takes every connection queued on the listener. False when accepting has failed for good.
  bool accept_all(int listener) {
    for (;;) {
      Socket conn(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
      if (conn.get() < 0) {
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) return true;
        if (transient_accept_error(err)) continue;
        log::warn(kLog, "sign-in server on port " + std::to_string(port_) +
                            " stopped: " + std::error_code(err, std::generic_category()).message());
        return false;
      }
      // Past the cap the oldest silent connection goes: a browser speaks at once, so a crowd of
      // silent ones cannot keep its request from being heard.
      if (waiting_.size() >= kMaxWaiting) waiting_.pop_front();
      waiting_.push_back({std::move(conn), std::min(deadline_, Clock::now() + request_wait_)});
    }
  }

  // Answers one request; true once it was the callback, which ends the server.
  bool answer(int fd, const std::string& bytes) {
    // One closed without a word, such as a browser's unused speculative connection, has nothing to answer.
    if (bytes.empty()) return false;
    OAuthRequest req = parse_oauth_request(bytes);
    if (!is_loopback_host(req.host, port_)) {
      log::warn(kLog, "sign-in server refused a request for another host");
      write_all(fd, kForbidden);
      return false;
    }
    if (req.method == "GET" && !page_served_ && req.path == "/callback") {
      write_all(fd, page_response());
      page_served_ = true;
      return false;
    }
    if (req.method == "GET" && page_served_ && req.path == "/token") {
      write_all(fd, kTokenAnswer);
      try {
        app_->emit("oauth-callback", ipc::Json(req.callback_text));
      } catch (const std::exception& e) {
        log::warn(kLog, std::string("oauth-callback not delivered: ") + e.what());
      }
      return true;
    }
    write_all(fd, kNotFound);
    return false;
  }

  static constexpr std::size_t kMaxWaiting = 64;

  std::vector<Socket> listeners_;
  std::uint16_t port_;
  std::shared_ptr<ipc::AppHandle> app_;
  Clock::time_point deadline_;
  std::chrono::milliseconds request_wait_;
  std::deque<Waiting> waiting_;
  bool page_served_ = false;
};

// Serves GET /callback once (the page), then waits for GET /token?<callback text>. Any other
// request gets 404, a request naming another host 403, and the server keeps waiting for its two
// requests until the deadline. Connections are heard side by side, so a silent one holds up no other.
void serve_oauth_callback(std::vector<Socket> listeners, std::uint16_t port, std::shared_ptr<ipc::AppHandle> app,
                          Clock::time_point deadline, std::chrono::milliseconds request_wait) {
  CallbackServer(std::move(listeners), port, std::move(app), deadline, request_wait).run();
}

void oauth_callback_thread_main(std::vector<Socket> listeners, std::uint16_t port,
                                std::shared_ptr<ipc::AppHandle> app, Clock::time_point deadline,
                                std::chrono::milliseconds request_wait) {
  pthread_setname_np(pthread_self(), "oauth-callback");
  serve_oauth_callback(std::move(listeners), port, std::move(app), deadline, request_wait);
}

enum class Bind { Bound, Taken, NoAddress };

// Binds `addr` and listens, non-blocking so that the server can take every queued connection.
Bind bind_listen(Socket& s, int family, const sockaddr* addr, socklen_t len) {
  s = Socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.get() < 0) return errno == EAFNOSUPPORT ? Bind::NoAddress : Bind::Taken;
  // Connections the last server on this port closed may linger in TIME_WAIT; they must not keep
  // the next sign-in from binding it. (A port another socket listens on stays refused.)
  int one = 1;
  ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (family == AF_INET6) ::setsockopt(s.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (::bind(s.get(), addr, len) != 0) return errno == EADDRNOTAVAIL ? Bind::NoAddress : Bind::Taken;
  if (::listen(s.get(), 128) != 0) return Bind::Taken;
  return Bind::Bound;
}

struct Held {
  std::vector<Socket> listeners;
  std::uint16_t port;
};

// The port on 127.0.0.1 and on [::1], or nothing when either is taken. A machine without an IPv6
// loopback has nothing to hold there: no browser or other account can reach [::1] either.
std::optional<Held> bind_loopbacks(std::uint16_t port) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Socket s4;
  if (bind_listen(s4, AF_INET, reinterpret_cast<sockaddr*>(&v4), sizeof v4) != Bind::Bound) return std::nullopt;
  socklen_t len = sizeof v4;
  if (::getsockname(s4.get(), reinterpret_cast<sockaddr*>(&v4), &len) != 0)
    throw std::runtime_error(std::error_code(errno, std::generic_category()).message());
  Held held{{}, ntohs(v4.sin_port)};
  held.listeners.push_back(std::move(s4));

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(held.port);
  v6.sin6_addr = in6addr_loopback;
  Socket s6;
  switch (bind_listen(s6, AF_INET6, reinterpret_cast<sockaddr*>(&v6), sizeof v6)) {
    case Bind::Bound:
      held.listeners.push_back(std::move(s6));
      break;
    case Bind::NoAddress:
      break;
    case Bind::Taken:
      return std::nullopt;
  }
  return held;
}

}  // namespace

std::uint16_t start_oauth_server(std::shared_ptr<ipc::AppHandle> app, const OAuthServerOptions& options) {
  const auto deadline = Clock::now() + options.time_limit;
  for (std::uint16_t port : options.ports) {
    auto held = bind_loopbacks(port);
    if (!held) continue;
    std::uint16_t bound = held->port;
    std::thread(oauth_callback_thread_main, std::move(held->listeners), bound, std::move(app), deadline,
                options.request_wait)
        .detach();
    log::info(kLog, "sign-in server listening on localhost:" + std::to_string(bound));
    return bound;
  }
  throw std::runtime_error("no free sign-in port");
}

}  // namespace brenvik::desktop_core
