// A one-thread HTTP/1.1 server on 127.0.0.1 that answers every request with the canned reply of the
// moment (or never, to stand for a hung backend) and records what it received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Serves one connection at a time on its own thread: it reads a whole request, records it, then
// answers with the reply set at that moment. A test sets the reply, points its client at base()
// and looks at requests() afterwards. The mutex guards the reply and the recorded requests, which
// both threads touch. Each wait is a 20 ms poll, so the destructor's stop flag is noticed soon,
// even during a hang.
class LoopbackServer {
 public:
  struct Reply {
    int status = 200;
    std::string reason = "OK";
    std::string body = "{}";
    bool hang = false;
    bool truncate = false;  // announce more body than is sent, then close
  };

  // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
  // it back. Listening starts before the thread does, so a client may connect as soon as the
  // constructor returns.
  LoopbackServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0)
      throw std::runtime_error("listen");
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The thread must end before the socket is closed, since it polls and accepts on it.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void set_reply(Reply r) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(r);
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      handle(c);
      close(c);
    }
  }
  void handle(int c) {
    std::string in;
    char buf[4096];
    std::size_t head_end = std::string::npos;
    std::size_t want = 0;
    while (!stop_) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(c, buf, sizeof buf);
      // A client that leaves before its request is complete is neither recorded nor answered.
      if (n <= 0) return;
      in.append(buf, static_cast<std::size_t>(n));
      if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
        // Only a match inside the head counts, not one in the body, and the name is matched with
        // exactly this case. With the head ending at 60 and a length of 5, want is 60 + 4 + 5 = 69
        // bytes; without the header the request ends with its head.
        auto cl = in.find("Content-Length: ");
        want = head_end + 4 + (cl != std::string::npos && cl < head_end ? std::stoul(in.substr(cl + 16)) : 0);
      }
      if (head_end != std::string::npos && in.size() >= want) break;
    }
    Reply r;
    {
      // The reply is copied so that the lock is not held while hanging or writing, and set_reply
      // and requests stay usable meanwhile.
      std::lock_guard lock(mutex_);
      requests_.push_back(in);
      r = reply_;
    }
    if (r.hang) {
      // Holds the connection open without a word until the client closes it or the server stops.
      // Other clients wait that long too.
      while (!stop_) {
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(c, buf, sizeof buf) <= 0) return;
      }
      return;
    }
    // With truncate the default body "{}" is announced as 12 bytes but only 2 follow before the
    // close.
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\nContent-Length: " +
                      std::to_string(r.body.size() + (r.truncate ? 10 : 0)) + "\r\nConnection: close\r\n\r\n" + r.body;
    (void)!write(c, out.data(), out.size());
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  Reply reply_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
