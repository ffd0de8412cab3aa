/*
 * Wraps POSIX sockets for callers that want blocking calls with limits: a connect with a time-out,
 * receive and send time-outs, a send that goes on until all bytes are taken, and text for errors
 * and peers. Connecting uses a non-blocking socket but hands it back in blocking mode, which the
 * time-outs and the send loop depend on.
 */
#include "socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brenvik::print::detail {

std::string os_error_text(int err) {
  char buf[256];
  // The GNU strerror_r may return a fixed string and leave buf untouched, so the returned pointer
  // is what counts.
  const char* text = strerror_r(err, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

ConnectResult connect_with_timeout(const sockaddr* addr, socklen_t len, std::chrono::milliseconds timeout) {
  int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return {ConnectOutcome::Failed, -1, os_error_text(errno)};
  int err = 0;
  if (::connect(fd, addr, len) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int ready;
      do {
        ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) {
        ::close(fd);
        return {ConnectOutcome::TimedOut, -1, "connection timed out"};
      }
      // A ready socket means only that the attempt has ended; SO_ERROR holds its result, with 0
      // for success.
      socklen_t elen = sizeof err;
      if (ready < 0) {
        err = errno;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0) {
        err = errno;
      }
    }
  }
  if (err != 0) {
    ::close(fd);
    // The printer connection code retries refusals and time-outs but not other failures, so this
    // mapping decides what gets another attempt.
    ConnectOutcome outcome = err == ECONNREFUSED ? ConnectOutcome::Refused
                             : err == ETIMEDOUT  ? ConnectOutcome::TimedOut
                                                 : ConnectOutcome::Failed;
    return {outcome, -1, os_error_text(err)};
  }
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {ConnectOutcome::Connected, fd, {}};
}

namespace {
void set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  // 1500 ms becomes 1 s and 500000 microseconds; taking the remainder keeps tv_usec below one
  // million, as the kernel requires.
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;  // zero would mean "wait for ever"
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}
}  // namespace

void set_recv_timeout(int fd, std::chrono::milliseconds timeout) { set_timeout(fd, SO_RCVTIMEO, timeout); }
void set_send_timeout(int fd, std::chrono::milliseconds timeout) { set_timeout(fd, SO_SNDTIMEO, timeout); }

int send_all(int fd, const std::uint8_t* data, std::size_t size, bool* wrote_nothing) {
  std::size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal
    // that would by default end the process. A short send only advances the offset, and an expired
    // send time-out comes back as EAGAIN.
    ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) {
      if (wrote_nothing) *wrote_nothing = true;
      return EPIPE;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::string peer_address_text(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  char host[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a->sin_port));
  }
  if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a->sin6_port));
  }
  return "";
}

}  // namespace brenvik::print::detail
