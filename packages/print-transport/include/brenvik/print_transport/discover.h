// Finding network receipt printers on the computer's own /24 IPv4 network: every other host is tried
// on port 9100 by 48 threads, and each host that accepts is asked for a DLE EOT 1 status byte.
//
// Blocking for seconds (the threads are started and joined within the call): run it on the blocking
// pool. Nothing outlives a call. The network, the port and the waits are options so that tests scan
// only 127.0.0.x; the product uses the defaults, which find the network from the route to the outside.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brenvik::print {

struct Ipv4 {
  std::uint8_t a = 0, b = 0, c = 0, d = 0;
  bool operator==(const Ipv4&) const = default;
};

struct NetworkPrinter {
  std::string address;  // "a.b.c.X:9100"
  std::string ip;       // "a.b.c.X"
  bool receipt_printer = false;
  bool operator==(const NetworkPrinter&) const = default;
};

struct DiscoveryOptions {
  // The computer's own address, whose /24 is scanned; the default asks the routing table.
  std::function<std::optional<Ipv4>()> local_address;
  std::uint16_t port = 9100;
  unsigned threads = 48;
  std::chrono::milliseconds connect_timeout{600};
  std::chrono::milliseconds status_wait{800};
};

// 10/8, 172.16/12, 192.168/16.
bool is_private_ipv4(const Ipv4& ip);

// The local address of a UDP socket "connected" (routed, nothing sent) towards each probe address in
// turn, the first private one. nullopt when none is private.
std::optional<Ipv4> local_private_ipv4();

// Hosts that accepted, receipt printers first, then by address. Empty when there is no local address.
std::vector<NetworkPrinter> discover_network_printers_blocking(const DiscoveryOptions& options = {});

}  // namespace brenvik::print
