#include "brenvik/desktop_core/oauth_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` is readable; false once the deadline has passed first.
bool wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // let the accept or read that follows report it
  }
}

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
// nullopt when the wait passes before anything arrives.
std::optional<std::string> read_request(int fd, Clock::time_point until) {
  if (!wait_readable(fd, until)) return std::nullopt;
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
  return err == EINTR || err == EAGAIN || err == EWOULDBLOCK || err == ECONNABORTED || err == EPROTO;
}

// Serves GET /callback once (the page), then waits for GET /token?<callback text>. Any other
// request gets 404, a request naming another host 403, and the server keeps waiting for its two
// requests until the deadline.
void serve_oauth_callback(Socket listener, std::uint16_t port, std::shared_ptr<ipc::AppHandle> app,
                          Clock::time_point deadline, std::chrono::milliseconds request_wait) {
  bool page_served = false;
  for (;;) {
    if (!wait_readable(listener.get(), deadline)) {
      log::info(kLog, "sign-in server on port " + std::to_string(port) + " stopped after its time limit");
      return;
    }
    Socket conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      int err = errno;
      if (transient_accept_error(err)) continue;
      log::warn(kLog, "sign-in server on port " + std::to_string(port) +
                          " stopped: " + std::error_code(err, std::generic_category()).message());
      return;
    }
    auto bytes = read_request(conn.get(), std::min(deadline, Clock::now() + request_wait));
    // A silent connection is dropped (the time limit is checked above); one closed without a word,
    // such as a browser's unused speculative connection, has nothing to answer.
    if (!bytes || bytes->empty()) continue;
    OAuthRequest req = parse_oauth_request(*bytes);
    if (!is_loopback_host(req.host, port)) {
      log::warn(kLog, "sign-in server refused a request for another host");
      write_all(conn.get(), kForbidden);
      continue;
    }
    if (req.method == "GET" && !page_served && req.path == "/callback") {
      write_all(conn.get(), page_response());
      page_served = true;
      continue;
    }
    if (req.method == "GET" && page_served && req.path == "/token") {
      write_all(conn.get(), kTokenAnswer);
      try {
        app->emit("oauth-callback", ipc::Json(req.callback_text));
      } catch (const std::exception& e) {
        log::warn(kLog, std::string("oauth-callback not delivered: ") + e.what());
      }
      return;  // the connection, then the listener, close here
    }
    write_all(conn.get(), kNotFound);
  }
}

void oauth_callback_thread_main(Socket listener, std::uint16_t port, std::shared_ptr<ipc::AppHandle> app,
                                Clock::time_point deadline, std::chrono::milliseconds request_wait) {
  pthread_setname_np(pthread_self(), "oauth-callback");
  serve_oauth_callback(std::move(listener), port, std::move(app), deadline, request_wait);
}

std::optional<Socket> bind_loopback(std::uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.get() < 0) return std::nullopt;
  // Connections the last server on this port closed may linger in TIME_WAIT; they must not keep
  // the next sign-in from binding it.
  int one = 1;
  ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  if (::listen(s.get(), 128) != 0) return std::nullopt;
  return s;
}

}  // namespace

std::uint16_t start_oauth_server(std::shared_ptr<ipc::AppHandle> app, const OAuthServerOptions& options) {
  const auto deadline = Clock::now() + options.time_limit;
  for (std::uint16_t port : options.ports) {
    auto listener = bind_loopback(port);
    if (!listener) continue;
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(listener->get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0)
      throw std::runtime_error(std::error_code(errno, std::generic_category()).message());
    std::uint16_t bound_port = ntohs(bound.sin_port);
    std::thread(oauth_callback_thread_main, std::move(*listener), bound_port, std::move(app), deadline,
                options.request_wait)
        .detach();
    log::info(kLog, "sign-in server listening on 127.0.0.1:" + std::to_string(bound_port));
    return bound_port;
  }
  throw std::runtime_error("no free sign-in port");
}

}  // namespace brenvik::desktop_core
