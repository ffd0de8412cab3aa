/*
 * Runs network printer discovery against emulators on several loopback addresses that share one
 * port, and checks which addresses count as private. The local address is injected through the
 * options, which makes the search cover the emulators' 127.0.0.x neighbourhood instead of the
 * machine's real network. The results are then compared with what each emulator recorded.
 */
#include "brenvik/print_transport/discover.h"

#include <gtest/gtest.h>

#include <memory>

#include "brenvik/print_transport/testing/printer_emulator.h"

namespace brenvik::print {
namespace {

using testing::PrinterEmulator;
using namespace std::chrono_literals;

TEST(Discovery, PrivateRanges) {
  // The 172 block is private only for second octets 16 to 31, so 15 and 32 test both edges.
  const std::pair<Ipv4, bool> cases[] = {
      {{10, 1, 2, 3}, true},     {{172, 16, 0, 1}, true},   {{172, 31, 4, 2}, true},
      {{172, 32, 4, 2}, false},  {{172, 15, 0, 1}, false},  {{192, 168, 1, 37}, true},
      {{192, 169, 1, 1}, false}, {{203, 0, 113, 7}, false}, {{127, 0, 0, 1}, false},
  };
  for (const auto& [ip, is_private] : cases)
    EXPECT_EQ(is_private_ipv4(ip), is_private) << int(ip.a) << "." << int(ip.b);
}

TEST(Discovery, NoLocalAddressFindsNothing) {
  DiscoveryOptions options;
  options.local_address = [] { return std::optional<Ipv4>(); };
  EXPECT_TRUE(discover_network_printers_blocking(options).empty());
}

TEST(Discovery, FindsLoopbackPrintersReceiptPrintersFirstThenByAddress) {
  // One port for every host: the emulators share it on different loopback addresses.
  auto first = std::make_unique<PrinterEmulator>("127.0.0.100");
  std::uint16_t port = first->port();
  PrinterEmulator silent("127.0.0.9", port, PrinterEmulator::State::Silent);
  PrinterEmulator receipt("127.0.0.20", port);
  PrinterEmulator garbage("127.0.0.30", port, PrinterEmulator::State::Garbage);
  PrinterEmulator own("127.0.0.37", port);  // the computer itself is never probed

  DiscoveryOptions options;
  options.local_address = [] { return std::optional<Ipv4>(Ipv4{127, 0, 0, 37}); };
  options.port = port;
  options.connect_timeout = 300ms;
  options.status_wait = 300ms;
  auto found = discover_network_printers_blocking(options);

  auto entry = [&](std::string ip, bool receipt_printer) {
    return NetworkPrinter{ip + ":" + std::to_string(port), ip, receipt_printer};
  };
  EXPECT_EQ(found, (std::vector<NetworkPrinter>{entry("127.0.0.20", true), entry("127.0.0.100", true),
                                                entry("127.0.0.9", false), entry("127.0.0.30", false)}));
  EXPECT_EQ(own.accepted(), 0u);
  ASSERT_TRUE(receipt.wait_finished(1));
  EXPECT_EQ(receipt.sessions().at(0).status_requests, std::vector<std::uint8_t>{1});
  // Discovery sends its single status request and no job bytes, so searching never prints
  // anything.
  EXPECT_TRUE(receipt.sessions().at(0).job.empty());
}

}  // namespace
}  // namespace brenvik::print
