/*
 * Plays an ESC/POS network printer on a TCP port and records what each connection sends. One
 * thread accepts connections and starts a worker thread for each, which answers status requests
 * until the first other byte and stores the rest as the job. mutex_ guards the replies, the
 * scripted failures and the session list, so tests can change behaviour while clients are
 * connected. changed_ announces finished sessions and shutdown, and the wake_ pipe gets the
 * accepting thread out of its poll when the emulator is destroyed.
 */
#include "brenvik/print_transport/testing/printer_emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace brenvik::print::testing {
namespace {

// Maps the request number to the reply byte. A missing number means no reply, which is how Silent
// works, while Garbage answers 0x80 to the three known requests.
std::map<std::uint8_t, std::optional<std::uint8_t>> replies_for(PrinterEmulator::State state) {
  using S = PrinterEmulator::State;
  switch (state) {
    case S::Ready:
      return {{1, 0x16}, {2, 0x12}, {4, 0x12}};
    case S::PaperOut:
      return {{1, 0x16}, {2, 0x32}, {4, 0x72}};
    case S::CoverOpen:
      return {{1, 0x16}, {2, 0x16}, {4, 0x12}};
    case S::Fault:
      return {{1, 0x16}, {2, 0x52}, {4, 0x12}};
    case S::Silent:
      return {};
    case S::Garbage:
      return {{1, 0x80}, {2, 0x80}, {4, 0x80}};
  }
  return {};
}

void reset(int fd) {
  // Lingering switched on with zero time makes the following close send a reset instead of an
  // orderly end, so this has to be set before the close.
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

}  // namespace

PrinterEmulator::PrinterEmulator(std::string host, std::uint16_t port, State state)
    : host_(std::move(host)), replies_(replies_for(state)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, host_.c_str(), &sa.sin_addr) != 1) throw std::runtime_error("bad emulator host");
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("emulator cannot listen on " + host_ + ": " + std::to_string(errno));
  // Port 0 lets the system choose, so the real port is read back after the bind.
  socklen_t len = sizeof sa;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  acceptor_ = std::thread([this] { accept_loop(); });
}

PrinterEmulator::~PrinterEmulator() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Wakes workers blocked in recv. The descriptors listed are still open, because finish takes
    // one off the list and closes it under the same mutex.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  (void)!::write(wake_[1], "x", 1);
  // The accepting thread is joined first; after that nobody adds to workers_ and the loop over it
  // is complete.
  acceptor_.join();
  for (auto& t : workers_) t.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void PrinterEmulator::set_state(State state) {
  std::lock_guard lock(mutex_);
  // Replaces the whole table, so replies set earlier with set_reply are lost. Open connections use
  // the new table from their next request.
  replies_ = replies_for(state);
}
void PrinterEmulator::set_reply(std::uint8_t n, std::optional<std::uint8_t> reply) {
  std::lock_guard lock(mutex_);
  replies_[n] = reply;
}
void PrinterEmulator::reset_on_request(std::uint8_t n) {
  std::lock_guard lock(mutex_);
  reset_on_request_ = n;
}
void PrinterEmulator::reset_after_job_bytes(std::size_t count) {
  std::lock_guard lock(mutex_);
  // Compared after each read, not per byte: with a count of 100, a first read of 1000 job bytes is
  // stored in full before the reset.
  reset_after_ = count;
}
void PrinterEmulator::stop_reading_after_job_bytes(std::size_t count) {
  std::lock_guard lock(mutex_);
  // The socket stays open but unread, so a client's sends block once the system buffers are full.
  // Such a session finishes when the emulator is destroyed.
  stop_reading_after_ = count;
}
void PrinterEmulator::linger_after_client_close(std::chrono::milliseconds time) {
  std::lock_guard lock(mutex_);
  linger_ = time;
}

bool PrinterEmulator::wait_finished(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    // Counts finished sessions wherever they are in the list, so a count of 1 may be met by the
    // second connection while the first is still open.
    return std::count_if(sessions_.begin(), sessions_.end(), [](const Session& s) { return s.finished; }) >=
           static_cast<std::ptrdiff_t>(count);
  });
}

std::vector<PrinterEmulator::Session> PrinterEmulator::sessions() {
  std::lock_guard lock(mutex_);
  return sessions_;
}

std::size_t PrinterEmulator::accepted() {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

void PrinterEmulator::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // A connection accepted after the destructor went through open_fds_ would not be shut down by
    // it, so it is dropped here.
    if (stopping_) {
      ::close(fd);
      return;
    }
    sessions_.emplace_back();
    open_fds_.push_back(fd);
    // The worker gets an index because sessions_ may move its elements when it grows. References
    // into it are used just while the lock is held.
    std::size_t index = sessions_.size() - 1;
    workers_.emplace_back([this, fd, index] { serve(fd, index); });
  }
}

void PrinterEmulator::serve(int fd, std::size_t index) {
  std::vector<std::uint8_t> pending;  // bytes of a status request not complete yet
  bool in_job = false;
  bool do_reset = false;
  std::uint8_t buf[8192];
  // Takes the mutex itself, so callers release their lock first.
  auto finish = [&] {
    std::lock_guard lock(mutex_);
    if (do_reset) reset(fd);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    ::close(fd);
    sessions_[index].finished = true;
    changed_.notify_all();
  };
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (in_job && stop_reading_after_ && sessions_[index].job.size() >= *stop_reading_after_) {
        changed_.wait(lock, [&] { return stopping_; });
        lock.unlock();
        finish();
        return;
      }
    }
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::unique_lock lock(mutex_);
    Session& s = sessions_[index];
    std::size_t i = 0;
    while (!in_job && i < static_cast<std::size_t>(got)) {
      pending.push_back(buf[i++]);
      const std::uint8_t prefix[2] = {0x10, 0x04};
      // The bytes 10 04 01 pass here twice and then count as request 1, even when they arrive in
      // separate reads. With 1B 40, the first byte fails the match and opens the job. With 10 05,
      // both bytes move from pending into the job. Once the job has begun, a status request inside
      // it is plain job data.
      if (pending.size() <= 2 && pending.back() == prefix[pending.size() - 1]) continue;
      if (pending.size() == 3) {
        std::uint8_t n = pending[2];
        pending.clear();
        s.status_requests.push_back(n);
        // The request is recorded but gets no reply before the reset.
        if (reset_on_request_ == n) {
          do_reset = true;
          lock.unlock();
          finish();
          return;
        }
        auto it = replies_.find(n);
        if (it != replies_.end() && it->second) {
          std::uint8_t reply = *it->second;
          ::send(fd, &reply, 1, MSG_NOSIGNAL);
        }
        continue;
      }
      in_job = true;
      s.job.insert(s.job.end(), pending.begin(), pending.end());
      pending.clear();
    }
    if (in_job && i < static_cast<std::size_t>(got)) s.job.insert(s.job.end(), buf + i, buf + got);
    if (reset_after_ && s.job.size() >= *reset_after_) {
      do_reset = true;
      lock.unlock();
      finish();
      return;
    }
  }
  std::unique_lock lock(mutex_);
  // The client has closed by now; waiting keeps this side open for a while, and destruction cuts
  // the wait short.
  if (linger_.count() > 0) changed_.wait_for(lock, linger_, [&] { return stopping_; });
  lock.unlock();
  finish();
}

}  // namespace brenvik::print::testing
