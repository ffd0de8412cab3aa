/*
 * Answers HTTP requests on a loopback port, each connection on a thread of its own. The
 * constructor binds and starts the accept loop, which records each new descriptor and hands it to
 * a worker running serve(). The worker reads the request head, counts the hit, copies the answer
 * for the path, sends it and closes the descriptor. mutex_ guards the routes, hits, open
 * descriptors and both flags; it is not held while reading or sending.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace brenvik::media::testing {

HttpAnswer ok_body(std::string body) {
  HttpAnswer a;
  a.body = std::make_shared<std::string>(std::move(body));
  return a;
}

LoopbackHttpServer::LoopbackHttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so servers can run side by side; getsockname below
  // reads the number chosen.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    released_ = true;
    // Wakes workers blocked in recv or send. The descriptors are only shut down here, because each
    // worker closes its own.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  released_cv_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  ::close(listen_fd_);
  // The acceptor is joined first because it alone adds to workers_. The lock must be free by now,
  // since each worker takes it once more to finish.
  acceptor_.join();
  for (auto& t : workers_) t.join();
}

void LoopbackHttpServer::route(const std::string& path, HttpAnswer answer) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(answer);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int LoopbackHttpServer::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void LoopbackHttpServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  released_cv_.notify_all();
}

void LoopbackHttpServer::accept_loop() {
  while (true) {
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    std::lock_guard lock(mutex_);
    // A connection accepted after the destructor's sweep is not in open_fds_ and would not be shut
    // down, so it gets no worker.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

namespace {
bool send_all(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE. send may
    // take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace

void LoopbackHttpServer::serve(int fd) {
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  std::string path;
  auto sp1 = request.find(' ');
  auto sp2 = sp1 == std::string::npos ? std::string::npos : request.find(' ', sp1 + 1);
  if (sp2 != std::string::npos) path = request.substr(sp1 + 1, sp2 - sp1 - 1);

  HttpAnswer answer;
  bool found = false;
  {
    std::unique_lock lock(mutex_);
    // Counted before the hold and for unknown paths too, so a test can see that a held request has
    // arrived.
    ++hits_[path];
    auto it = routes_.find(path);
    if (it != routes_.end()) {
      answer = it->second;
      found = true;
    }
    // The wait gives up the mutex, so other requests go on. released_ is never reset: after one
    // release(), later held answers pass straight through.
    if (found && answer.hold) released_cv_.wait(lock, [this] { return released_; });
  }
  if (!found) {
    answer.status = 404;
    answer.reason = "Not Found";
    answer.body = std::make_shared<std::string>("no such path");
  }
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
  for (const auto& [k, v] : answer.headers) head += k + ": " + v + "\r\n";
  if (answer.announce_length) head += "Content-Length: " + std::to_string(answer.body->size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (send_all(fd, head.data(), head.size())) {
    if (answer.drip.count() > 0) {
      const std::string& body = *answer.body;
      // Rounded up so that there are at most ten pieces: 95 bytes give pieces of 10, the last one
      // 5.
      const std::size_t piece = (body.size() + 9) / 10;
      for (std::size_t at = 0; at < body.size(); at += piece) {
        std::this_thread::sleep_for(answer.drip);
        if (!send_all(fd, body.data() + at, std::min(piece, body.size() - at))) break;
      }
    } else {
      send_all(fd, answer.body->data(), answer.body->size());
    }
  }
  ::shutdown(fd, SHUT_WR);
  // Reads until the peer closes, because closing with unread input can reset the connection and
  // lose the end of the answer.
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
  std::lock_guard lock(mutex_);
  // Removed under the same lock as the close; otherwise the destructor could shut down a
  // descriptor number already reused elsewhere.
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

}  // namespace brenvik::media::testing
