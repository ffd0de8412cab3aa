// A loopback HTTP peer for the client's tests: each request on a connection is answered by a script
// that writes raw bytes (so it can stall, drip or keep the connection open); counts connections and
// keeps every request head.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brenvik/test_support/loopback_http.h"

namespace brenvik::http::testing {

inline bool send_text(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

class ScriptServer {
 public:
  // Answers one request; returns false to close the connection afterwards.
  using Script = std::function<bool(int fd, const std::string& head)>;

  explicit ScriptServer(Script script) : script_(std::move(script)) {
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~ScriptServer() {
    stop_ = true;
    acceptor_.join();
    for (auto& t : workers_) t.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }
  int connections() const { return connections_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  bool stopping() const { return stop_; }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{listener_.fd(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listener_.fd(), nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string pending;
    char buf[4096];
    while (!stop_) {
      auto end = pending.find("\r\n\r\n");
      if (end == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      std::string head = pending.substr(0, end + 4);
      pending.erase(0, end + 4);
      // A body announced by the request is read and dropped.
      auto at = head.find("Content-Length: ");
      if (at != std::string::npos) {
        std::size_t length = std::stoul(head.substr(at + 16));
        while (pending.size() < length) {
          ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          if (n <= 0) break;
          pending.append(buf, static_cast<std::size_t>(n));
        }
        pending.erase(0, std::min(length, pending.size()));
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
      }
      if (!script_(fd, head)) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  test_support::Listener listener_;
  Script script_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;  // acceptor thread only, joined after it
  std::thread acceptor_;
};

// A keep-alive answer with a body.
inline std::string keep_alive_reply(int status, const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + headers + "\r\n" + body;
}

}  // namespace brenvik::http::testing
