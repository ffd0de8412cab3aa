// Internals of the network transport shared by its source files and tests.
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::print::detail {

bool contains_white_space(std::string_view s);

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// "host:port" or "[v6]:port" through the system resolver; nullopt when the text is malformed, the port
// is not 0-65535, or nothing resolves.
std::optional<std::vector<SocketAddress>> resolve_socket_addresses(const std::string& text);

}  // namespace brenvik::print::detail
