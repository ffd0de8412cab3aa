// Small blocking-socket helpers shared by the network transport and discovery.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace brenvik::print::detail {

// "<system message> (os error N)".
std::string os_error_text(int err);

enum class ConnectOutcome { Connected, Refused, TimedOut, Failed };

struct ConnectResult {
  ConnectOutcome outcome;
  int fd = -1;       // the connected socket when Connected
  std::string text;  // the socket error's text otherwise
};

// A TCP connect bounded by `timeout`; the socket is blocking again once connected.
ConnectResult connect_with_timeout(const sockaddr* addr, socklen_t len, std::chrono::milliseconds timeout);

void set_recv_timeout(int fd, std::chrono::milliseconds timeout);
void set_send_timeout(int fd, std::chrono::milliseconds timeout);

// Writes all bytes (interrupted sends repeat). 0 on success, else errno; a send that takes no byte
// counts as a failure (EPIPE is reported for it, with `wrote_nothing` set).
int send_all(int fd, const std::uint8_t* data, std::size_t size, bool* wrote_nothing = nullptr);

// "a.b.c.d:port" or "[v6]:port", "" when unknown.
std::string peer_address_text(int fd);

}  // namespace brenvik::print::detail
