/*
 * Exercises the blocking network calls for checking a printer and sending a job, over real
 * loopback sockets. An emulator plays the printer and records each session's status requests apart
 * from its job bytes, so a test can tell what was asked from what would be printed. A job first
 * passes the status probe, then goes out in chunks, and ends with a wait for the printer to close.
 * The failure tests break that path at one stage each and check the error code, the message and
 * the byte count in the detail.
 */
#include "brenvik/print_transport/net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <numeric>

#include "brenvik/print_transport/testing/printer_emulator.h"
#include "brenvik/test_support/loopback_http.h"

namespace brenvik::print {
namespace {

using testing::PrinterEmulator;
using namespace std::chrono_literals;

// Several tests depend on these numbers: the two retry pauses add up to the 200 ms that the
// refused connection must take, and drain_read_timeout is shorter than the 150 ms linger in the
// orderly close test. Change them together.
const NetTimings kFast{.connect_timeout = 300ms,
                       .retry_pause_1 = 50ms,
                       .retry_pause_2 = 150ms,
                       .send_timeout = 2000ms,
                       .status_wait = 200ms,
                       .drain_read_timeout = 50ms,
                       .drain_limit = 1000ms};
// For a printer that answers: a reply a loaded machine holds back still counts. The short wait
// stays for the printers that never answer, which it ends.
const NetTimings kAnswered = [] {
  NetTimings t = kFast;
  t.status_wait = 5000ms;
  return t;
}();

// The size must be at least 2, because the first two bytes are written unconditionally. The i /
// 251 term keeps 4096-byte chunks from looking alike: i * 7 alone is 0 modulo 256 at each chunk
// start, but with it offset 4096 holds 16 and offset 8192 holds 32, so swapped chunks are noticed.
std::vector<std::uint8_t> job_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  bytes[0] = 0x1B;
  bytes[1] = 0x40;
  for (std::size_t i = 2; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(NetworkAddress, DefaultPortAndBrackets) {
  // A bare IPv6 address has several colons, so its last group must not be read as a port; it gets
  // brackets and the default port. A bracketed address without a port passes through unchanged and
  // is rejected later, as the next test shows.
  const std::pair<std::string, std::string> cases[] = {
      {"192.168.1.50", "192.168.1.50:9100"},   {"192.168.1.50:9101", "192.168.1.50:9101"},
      {"printer.local", "printer.local:9100"}, {"fe80::1", "[fe80::1]:9100"},
      {"[fe80::1]:9100", "[fe80::1]:9100"},    {"[fe80::1]", "[fe80::1]"},
  };
  for (const auto& [typed, resolved] : cases) EXPECT_EQ(address_with_port(typed), resolved) << typed;
  // The escaped bytes are the UTF-8 forms of the no-break space and the ideographic space, so
  // trimming has to cover more than ASCII blanks.
  EXPECT_EQ(trim_printer_address(" \t192.168.1.50\xC2\xA0\xE3\x80\x80\n"), "192.168.1.50");
  EXPECT_EQ(trim_printer_address("  "), "");
}

TEST(NetworkAddress, MalformedAddressesAreInvalidNotUnreachable) {
  // The second value is the address as the error names it: trimmed at the ends, with inner spaces
  // kept. Port 65536 is one more than 16 bits can hold.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"   ", ""},
      {"192.168.1.50 :9100", "192.168.1.50 :9100"},
      {"192.168.1.50:abc", "192.168.1.50:abc"},
      {"127.0.0.1:65536", "127.0.0.1:65536"},
      {"[fe80::1]", "[fe80::1]"},
      {"  host name  ", "host name"},
  };
  for (const auto& [typed, named] : cases) {
    auto r = check_network_printer_blocking(typed, kFast);
    ASSERT_FALSE(r.ok()) << typed;
    EXPECT_EQ(r.error(), net_invalid_address_error(named)) << typed;
    EXPECT_FALSE(r.error().detail);
  }
}

TEST(NetworkJob, ArrivesByteForByteAfterTheStatusProbe) {
  PrinterEmulator printer;
  auto bytes = job_bytes(4096 * 3 + 17);  // several chunks, the last one short
  auto r = send_network_print_job_blocking("  " + printer.address() + " ", bytes, kFast);
  ASSERT_TRUE(r.ok()) << display_text(r.error());
  // The client can return before the emulator has finished recording, so sessions() is read only
  // after this wait.
  ASSERT_TRUE(printer.wait_finished(1));
  auto s = printer.sessions().at(0);
  EXPECT_EQ(s.status_requests, (std::vector<std::uint8_t>{4, 2}));
  EXPECT_EQ(s.job, bytes);
}

TEST(NetworkJob, EmptyJobOnlyProbes) {
  PrinterEmulator printer;
  ASSERT_TRUE(send_network_print_job_blocking(printer.address(), {}, kFast).ok());
  ASSERT_TRUE(printer.wait_finished(1));
  EXPECT_TRUE(printer.sessions().at(0).job.empty());
}

TEST(NetworkStatus, EachPrinterState) {
  struct Case {
    PrinterEmulator::State state;
    PrinterStatus status;
    std::vector<std::uint8_t> requests;
  };
  using S = PrinterEmulator::State;
  // The second request goes out only if the first answer was usable and did not already settle the
  // matter. Paper out is known after request 4, and a silent or garbled first reply ends the probe
  // as Unknown.
  const Case cases[] = {
      {S::Ready, PrinterStatus::Ready, {4, 2}},         {S::PaperOut, PrinterStatus::PaperOut, {4}},
      {S::CoverOpen, PrinterStatus::CoverOpen, {4, 2}}, {S::Fault, PrinterStatus::Fault, {4, 2}},
      {S::Silent, PrinterStatus::Unknown, {4}},         {S::Garbage, PrinterStatus::Unknown, {4}},
  };
  for (const auto& c : cases) {
    PrinterEmulator printer("127.0.0.1", 0, c.state);
    auto r = check_network_printer_blocking(printer.address(), c.state == S::Silent ? kFast : kAnswered);
    ASSERT_TRUE(r.ok()) << display_text(r.error());
    EXPECT_EQ(printer_status_text(r.value()), printer_status_text(c.status));
    ASSERT_TRUE(printer.wait_finished(1));
    EXPECT_EQ(printer.sessions().at(0).status_requests, c.requests);
    EXPECT_TRUE(printer.sessions().at(0).job.empty());
  }
}

TEST(NetworkStatus, SecondReplyBits) {
  // Against the ready value 0x12, bit 0x04 means cover open, 0x20 paper out and 0x40 a fault. 0x36
  // sets both 0x04 and 0x20, and the cover wins. A missing reply or 0x80 does not undo the ready
  // answer to the first request.
  const std::pair<std::optional<std::uint8_t>, std::string_view> cases[] = {
      {0x12, "ready"},     {0x16, "coverOpen"},     {0x32, "paperOut"}, {0x52, "fault"},
      {0x36, "coverOpen"}, {std::nullopt, "ready"}, {0x80, "ready"},
  };
  PrinterEmulator printer;
  for (const auto& [reply, status] : cases) {
    printer.set_reply(2, reply);
    auto r = check_network_printer_blocking(printer.address(), reply ? kAnswered : kFast);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(printer_status_text(r.value()), status);
  }
  printer.set_reply(4, 0x72);  // paper end on the first request: no second one
  EXPECT_EQ(printer_status_text(check_network_printer_blocking(printer.address(), kAnswered).value()),
            "paperOut");
}

TEST(NetworkJob, RefusedWhenThePrinterReportsAProblem) {
  using S = PrinterEmulator::State;
  const std::pair<S, PrinterError> cases[] = {
      {S::PaperOut, make_printer_error(PrinterErrorCode::PaperOut, "The printer is out of paper.")},
      {S::CoverOpen, make_printer_error(PrinterErrorCode::CoverOpen, "The printer cover is open.")},
      {S::Fault, make_printer_error(PrinterErrorCode::PrinterError,
                                    "The printer reports an error. Turn it off and on, then try again.")},
  };
  for (const auto& [state, error] : cases) {
    PrinterEmulator printer("127.0.0.1", 0, state);
    auto r = send_network_print_job_blocking(printer.address(), job_bytes(100), kAnswered);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), error);
    ASSERT_TRUE(printer.wait_finished(1));
    // The status is checked before the first job byte leaves, so a refused job can be sent again
    // without a duplicate print.
    EXPECT_TRUE(printer.sessions().at(0).job.empty());
  }
}

TEST(NetworkJob, SilentPrinterStillPrints) {
  PrinterEmulator printer("127.0.0.1", 0, PrinterEmulator::State::Silent);
  auto bytes = job_bytes(300);
  // An unknown status does not block printing: after status_wait passes without an answer, the job
  // is sent anyway.
  ASSERT_TRUE(send_network_print_job_blocking(printer.address(), bytes, kFast).ok());
  ASSERT_TRUE(printer.wait_finished(1));
  EXPECT_EQ(printer.sessions().at(0).job, bytes);
}

TEST(NetworkConnect, RefusedInEveryPassAfterTwoPauses) {
  test_support::FreePort nobody;
  std::string address = "127.0.0.1:" + std::to_string(nobody.port());
  auto start = std::chrono::steady_clock::now();
  auto r = check_network_printer_blocking(address, kFast);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), with_detail(net_refused_error(address), "Connection refused (os error 111)"));
  EXPECT_GE(took, 200ms);  // the 50 ms and 150 ms pauses
}

TEST(NetworkConnect, TimesOutAsUnreachable) {
  // A listener that never accepts and whose backlog is full drops further connection requests.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one at bind; getsockname then reads it back
  // for the fillers and the address under test.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    // Non-blocking sockets let connect return at once; a blocking one would hang here as soon as
    // the queue is full. They stay open until the check is over, since they are what keeps the
    // queue full.
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    fillers.push_back(c);
  }
  std::string address = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  NetTimings timings = kFast;
  timings.connect_timeout = 100ms;
  auto r = check_network_printer_blocking(address, timings);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), with_detail(net_unreachable_error(address), "connection timed out"));
  for (int c : fillers) ::close(c);
  ::close(fd);
}

TEST(NetworkJob, ResetBeforeTheFirstChunkIsUnreachable) {
  PrinterEmulator printer;
  printer.reset_on_request(2);  // counts as no answer, so the job is sent into a reset connection
  auto r = send_network_print_job_blocking(printer.address(), job_bytes(5000), kFast);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, PrinterErrorCode::NetUnreachable);
  EXPECT_EQ(r.error().message, net_unreachable_error(printer.address()).message);
  ASSERT_TRUE(r.error().detail);
  // The count decides the error: with 0 bytes sent nothing can have been printed, so the result is
  // NetUnreachable and not Interrupted.
  EXPECT_TRUE(r.error().detail->ends_with(", after 0 bytes")) << *r.error().detail;
}

TEST(NetworkJob, ResetPartwayIsInterrupted) {
  PrinterEmulator printer;
  printer.reset_after_job_bytes(8192);
  // 16 MiB is meant to exceed what the socket buffers absorb, so the client is still sending when
  // the reset arrives.
  auto r = send_network_print_job_blocking(printer.address(), job_bytes(16 << 20), kFast);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, PrinterErrorCode::Interrupted);
  EXPECT_EQ(r.error().message, "Printing stopped partway. Check the printer before printing again.");
  ASSERT_TRUE(r.error().detail);
  std::string detail = *r.error().detail;
  auto at = detail.rfind(", after ");
  ASSERT_NE(at, std::string::npos) << detail;
  // The 8 skips the length of ", after ", and stol stops at the next space: ", after 12288 bytes"
  // gives 12288, which is three chunks of 4096.
  long count = std::stol(detail.substr(at + 8));
  EXPECT_GT(count, 0);
  EXPECT_EQ(count % 4096, 0);  // whole chunks only
}

TEST(NetworkJob, StalledPrinterFailsAfterTheSendTimeout) {
  PrinterEmulator printer;
  printer.stop_reading_after_job_bytes(0);  // takes the status requests, then reads nothing more
  NetTimings timings = kFast;
  timings.send_timeout = 200ms;
  // The job is made before the clock starts: filling 64 MiB took seconds of a busy machine, which the
  // limit on the send itself is not about.
  const auto job = job_bytes(64 << 20);
  auto start = std::chrono::steady_clock::now();
  auto r = send_network_print_job_blocking(printer.address(), job, timings);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, PrinterErrorCode::Interrupted);  // the socket buffers took the first chunks
  ASSERT_TRUE(r.error().detail);
  // With position 0, rfind matches only at the start, so this is a prefix check. The byte count
  // after it depends on the socket buffers and is left open.
  EXPECT_EQ(r.error().detail->rfind("Resource temporarily unavailable (os error 11), after ", 0), 0u)
      << *r.error().detail;
}

TEST(NetworkJob, OrderlyCloseWaitsForThePrinterUpToTheDrainLimit) {
  PrinterEmulator printer;
  // The linger spans several drain reads of 50 ms, so one read that times out must not end the
  // wait; only the printer's close or drain_limit may.
  printer.linger_after_client_close(150ms);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(send_network_print_job_blocking(printer.address(), job_bytes(10), kFast).ok());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

  PrinterEmulator stubborn;
  stubborn.linger_after_client_close(10s);
  NetTimings timings = kFast;
  timings.drain_limit = 300ms;
  start = std::chrono::steady_clock::now();
  // Reaching the drain limit is not a failure: the job has already been sent, so the call still
  // succeeds after about 300 ms instead of waiting out the 10 s.
  ASSERT_TRUE(send_network_print_job_blocking(stubborn.address(), job_bytes(10), timings).ok());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace brenvik::print
