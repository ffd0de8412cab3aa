/*
 * Finds printers on the local network by trying hosts 1 to 254 of the machine's own /24, except
 * itself, on one TCP port. The blocking call first settles its own address, then starts workers
 * that draw host numbers from a shared atomic counter, and joins them before sorting the shared
 * list. A host that accepts the connection is listed even without a valid status answer, which
 * only sets the receipt flag. Workers hold references into the caller's frame, so they must be
 * joined on every way out.
 */
#include "brenvik/print_transport/discover.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "brenvik/print_transport/net.h"
#include "socket_util.h"

namespace brenvik::print {
namespace {

// Tried in order until one yields a private address. The first needs a route beyond the local
// networks; the others can still match when only a local route exists.
constexpr const char* kProbes[] = {"8.8.8.8:80", "192.168.0.1:9", "192.168.1.1:9", "10.0.0.1:9"};

std::string dotted(const Ipv4& ip) {
  return std::to_string(ip.a) + "." + std::to_string(ip.b) + "." + std::to_string(ip.c) + "." +
         std::to_string(ip.d);
}

std::uint32_t numeric_ip(const std::string& text) {
  in_addr addr{};
  if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) return 0;
  return ntohl(addr.s_addr);
}

// Connecting a datagram socket sends no packet; it only makes the kernel choose a route and source
// address, which getsockname then reads. The probed host need not exist or answer, and a failure
// at any step gives nullopt.
std::optional<Ipv4> local_address_towards(const char* probe) {
  std::string text(probe);
  std::size_t colon = text.rfind(':');
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo(text.substr(0, colon).c_str(), text.substr(colon + 1).c_str(), &hints, &list) != 0)
    return std::nullopt;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  std::optional<Ipv4> out;
  if (fd >= 0) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    bool connected = false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0) {
      for (addrinfo* ai = list; ai && !connected; ai = ai->ai_next)
        connected = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
    }
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (connected && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
        local.sin_family == AF_INET) {
      std::uint32_t v = ntohl(local.sin_addr.s_addr);
      out = Ipv4{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    }
    ::close(fd);
  }
  ::freeaddrinfo(list);
  return out;
}

void probe_subnet_worker(std::atomic<std::uint32_t>& counter, std::mutex& mutex,
                         std::vector<NetworkPrinter>& found, const Ipv4& own,
                         const DiscoveryOptions& options) {
  for (;;) {
    std::uint32_t x = counter.fetch_add(1);
    // Numbers 1 to 254 are handed out once each across the workers; 255 is the broadcast address
    // of the /24 and ends the loop.
    if (x >= 255) return;
    if (x == own.d) continue;
    Ipv4 host{own.a, own.b, own.c, static_cast<std::uint8_t>(x)};
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(options.port);
    sa.sin_addr.s_addr = htonl((std::uint32_t(host.a) << 24) | (std::uint32_t(host.b) << 16) |
                               (std::uint32_t(host.c) << 8) | host.d);
    auto r =
        detail::connect_with_timeout(reinterpret_cast<sockaddr*>(&sa), sizeof sa, options.connect_timeout);
    if (r.outcome != detail::ConnectOutcome::Connected) continue;
    Connection conn(r.fd);
    auto status = query_status_byte(conn, 1, options.status_wait);
    bool receipt = status.ok() && status.value().has_value();
    ::shutdown(conn.fd(), SHUT_RDWR);
    NetworkPrinter entry{dotted(host) + ":" + std::to_string(options.port), dotted(host), receipt};
    // Taken only after the slow network work, so workers hold each other up just for the append.
    std::lock_guard lock(mutex);
    found.push_back(std::move(entry));
  }
}

}  // namespace

bool is_private_ipv4(const Ipv4& ip) {
  return ip.a == 10 || (ip.a == 172 && ip.b >= 16 && ip.b <= 31) || (ip.a == 192 && ip.b == 168);
}

std::optional<Ipv4> local_private_ipv4() {
  for (const char* probe : kProbes) {
    auto ip = local_address_towards(probe);
    if (ip && is_private_ipv4(*ip)) return ip;
  }
  return std::nullopt;
}

std::vector<NetworkPrinter> discover_network_printers_blocking(const DiscoveryOptions& options) {
  auto own = options.local_address ? options.local_address() : local_private_ipv4();
  if (!own) return {};
  std::atomic<std::uint32_t> counter{1};
  std::mutex mutex;
  std::vector<NetworkPrinter> found;
  std::vector<std::thread> threads;
  try {
    for (unsigned i = 0; i < options.threads; ++i)
      threads.emplace_back(probe_subnet_worker, std::ref(counter), std::ref(mutex), std::ref(found),
                           std::cref(*own), std::cref(options));
  } catch (const std::system_error&) {
    // Destroying a joinable std::thread ends the process, so the threads already started are
    // stopped and joined before the empty result is returned.
    counter = 255;  // the started threads stop at their next host
    for (auto& t : threads) t.join();
    return {};
  }
  for (auto& t : threads) t.join();
  // Receipt printers come first, then ascending addresses, so the order in which workers happened
  // to finish does not show.
  std::stable_sort(found.begin(), found.end(), [](const NetworkPrinter& l, const NetworkPrinter& r) {
    if (l.receipt_printer != r.receipt_printer) return l.receipt_printer;
    return numeric_ip(l.ip) < numeric_ip(r.ip);
  });
  return found;
}

}  // namespace brenvik::print
