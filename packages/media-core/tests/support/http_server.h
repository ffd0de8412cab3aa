// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: fixed answers per path, a count of
// requests per path, and a gate to hold answers back. One thread per connection; every answer
// closes its connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brenvik::media::testing {

struct HttpAnswer {
  int status = 200;
  std::string reason = "OK";
  std::shared_ptr<const std::string> body = std::make_shared<std::string>();
  std::vector<std::pair<std::string, std::string>> headers;
  bool announce_length = true;  // false: the body ends when the connection closes
  bool hold = false;            // wait for release() before answering
  // Sends the body in ten pieces with this pause before each (a slow peer).
  std::chrono::milliseconds drip{0};
};

HttpAnswer ok_body(std::string body);

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  void route(const std::string& path, HttpAnswer answer);
  std::string url(const std::string& path) const;
  int hits(const std::string& path) const;
  std::uint16_t port() const { return port_; }
  // Lets held answers go.
  void release();

 private:
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  bool stopping_ = false;
  std::map<std::string, HttpAnswer> routes_;
  std::map<std::string, int> hits_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  std::thread acceptor_;
};

}  // namespace brenvik::media::testing
