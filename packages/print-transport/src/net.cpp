/*
 * Sends print jobs to a network printer over TCP and reads its state. Both blocking entry points
 * connect with retries, ask for the status and close in an orderly way; the job sender writes its
 * bytes before closing and gives up early when the printer reports a state that prevents printing.
 * Status is read before any job bytes because the requests travel in the same stream. A Connection
 * owns the socket throughout, so early error returns close it at once, without the drain.
 */
#include "brenvik/print_transport/net.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "brenvik/logging/log.h"
#include "net_internal.h"
#include "socket_util.h"

namespace brenvik::print {
namespace {

constexpr std::string_view kTarget = "brenvik_print_core::net";
constexpr std::size_t kChunk = 4096;

// Bits 1 and 4 must be set and bits 0 and 7 clear; the other four carry the state. 0x12 and 0x72
// pass, 0x00 does not.
bool valid_status_byte(std::uint8_t b) { return (b & 0x93) == 0x12; }

}  // namespace

std::string_view printer_status_text(PrinterStatus status) {
  switch (status) {
    case PrinterStatus::Ready:
      return "ready";
    case PrinterStatus::Unknown:
      return "unknown";
    case PrinterStatus::PaperOut:
      return "paperOut";
    case PrinterStatus::CoverOpen:
      return "coverOpen";
    case PrinterStatus::Fault:
      return "fault";
  }
  return "unknown";
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Connection::~Connection() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Connection> connect_network_printer(std::string_view address, const NetTimings& timings) {
  std::string trimmed = trim_printer_address(address);
  if (trimmed.empty() || detail::contains_white_space(trimmed)) return net_invalid_address_error(trimmed);
  auto resolved = detail::resolve_socket_addresses(address_with_port(trimmed));
  if (!resolved) return net_invalid_address_error(trimmed);

  for (int pass = 1;; ++pass) {
    std::optional<PrinterError> error;
    bool retryable = false;
    // Each failure overwrites the one before, so the last address in the list decides both the
    // reported error and whether another pass follows.
    for (const auto& sa : *resolved) {
      auto r = detail::connect_with_timeout(reinterpret_cast<const sockaddr*>(&sa.storage), sa.length,
                                            timings.connect_timeout);
      switch (r.outcome) {
        case detail::ConnectOutcome::Connected: {
          int one = 1;
          ::setsockopt(r.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          detail::set_send_timeout(r.fd, timings.send_timeout);
          return Connection(r.fd);
        }
        case detail::ConnectOutcome::Refused:
          error = with_detail(net_refused_error(trimmed), r.text);
          retryable = true;
          break;
        case detail::ConnectOutcome::TimedOut:
          error = with_detail(net_unreachable_error(trimmed), r.text);
          retryable = true;
          break;
        case detail::ConnectOutcome::Failed:
          error = with_detail(net_unreachable_error(trimmed), r.text);
          retryable = false;
          break;
      }
    }
    // At most three passes, with two pauses between them. The resolver gives nullopt rather than
    // an empty list, so an error has been set by now.
    if (!retryable || pass >= 3) return *error;
    log::info(kTarget, "print: connect to " + trimmed + " failed (" +
                           std::string(printer_error_code_text(error->code)) + "), retrying");
    std::this_thread::sleep_for(pass == 1 ? timings.retry_pause_1 : timings.retry_pause_2);
  }
}

// Only a failed send is an error. Silence until the wait ends, a closed connection or a byte with
// the wrong fixed bits each give an empty optional inside a successful result.
Result<std::optional<std::uint8_t>> query_status_byte(Connection& conn, std::uint8_t n, milliseconds wait) {
  const std::uint8_t request[3] = {0x10, 0x04, n};
  if (detail::send_all(conn.fd(), request, sizeof request) != 0) {
    return net_unreachable_error(detail::peer_address_text(conn.fd()));
  }
  detail::set_recv_timeout(conn.fd(), wait);
  std::uint8_t b = 0;
  ssize_t got;
  do {
    got = ::recv(conn.fd(), &b, 1, 0);
  } while (got < 0 && errno == EINTR);
  if (got != 1 || !valid_status_byte(b)) return std::optional<std::uint8_t>();
  return std::optional<std::uint8_t>(b);
}

Result<PrinterStatus> read_printer_status(Connection& conn, milliseconds wait) {
  auto paper = query_status_byte(conn, 4, wait);
  if (!paper.ok()) return paper.error();
  // No second request follows here: it would cost another wait, and a late reply to the first
  // could be taken for its answer.
  if (!paper.value()) return PrinterStatus::Unknown;
  // Both bits must be set: 0x72 means paper out, while 0x32 goes on to the next request.
  if ((*paper.value() & 0x60) == 0x60) return PrinterStatus::PaperOut;
  auto offline = query_status_byte(conn, 2, wait);
  if (!offline.ok()) return offline.error();
  // The first answer already showed that the printer responds, so a missing second one does not
  // hold up a job.
  if (!offline.value()) return PrinterStatus::Ready;
  std::uint8_t b = *offline.value();
  // The order of the tests sets the priority: 0x36 has both 0x04 and 0x20 set and is reported as
  // an open cover.
  if (b & 0x04) return PrinterStatus::CoverOpen;
  if (b & 0x20) return PrinterStatus::PaperOut;
  if (b & 0x40) return PrinterStatus::Fault;
  return PrinterStatus::Ready;
}

// Ends the sending side first, then reads and discards until the printer closes, an error comes or
// drain_limit passes. Closing with unread input can make TCP reset the connection, which could
// cost the printer the tail of the job. The Connection taken by value closes the socket on return.
void close_printer_connection(Connection conn, const NetTimings& timings) {
  int fd = conn.fd();
  if (::shutdown(fd, SHUT_WR) != 0) return;  // the Connection closes it
  auto start = std::chrono::steady_clock::now();
  std::uint8_t buf[256];
  while (std::chrono::steady_clock::now() - start < timings.drain_limit) {
    detail::set_recv_timeout(fd, timings.drain_read_timeout);
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got == 0) break;
    // A read time-out or a signal only leads back to the clock check, so the wait can overrun
    // drain_limit by about one read time-out.
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
  }
}

Result<std::monostate> send_network_print_job_blocking(std::string_view address,
                                                       const std::vector<std::uint8_t>& bytes,
                                                       const NetTimings& timings) {
  auto connected = connect_network_printer(address, timings);
  if (!connected.ok()) return connected.error();
  Connection conn = std::move(connected).value();

  auto status = read_printer_status(conn, timings.status_wait);
  if (!status.ok()) return status.error();
  switch (status.value()) {
    case PrinterStatus::PaperOut:
      return make_printer_error(PrinterErrorCode::PaperOut, printer_messages::kPaperOut);
    case PrinterStatus::CoverOpen:
      return make_printer_error(PrinterErrorCode::CoverOpen, printer_messages::kCoverOpen);
    case PrinterStatus::Fault:
      return make_printer_error(PrinterErrorCode::PrinterError, printer_messages::kPrinterError);
    case PrinterStatus::Ready:
    // A printer that gives no usable status still gets its job.
    case PrinterStatus::Unknown:
      break;
  }

  // Counts whole chunks only: a 10000-byte job goes out as 4096, 4096 and 1808, and a failure in
  // the third reports 8192 even if part of it was sent.
  std::size_t written = 0;
  while (written < bytes.size()) {
    std::size_t len = std::min(kChunk, bytes.size() - written);
    bool wrote_nothing = false;
    int err = detail::send_all(conn.fd(), bytes.data() + written, len, &wrote_nothing);
    if (err != 0) {
      std::string text = wrote_nothing ? "failed to write whole buffer" : detail::os_error_text(err);
      log::warn(kTarget, "print: write failed after " + std::to_string(written) + " bytes: " + text);
      PrinterError error =
          written > 0 ? make_printer_error(PrinterErrorCode::Interrupted, printer_messages::kInterrupted)
                      : net_unreachable_error(trim_printer_address(address));
      return with_detail(std::move(error), text + ", after " + std::to_string(written) + " bytes");
    }
    written += len;
  }
  close_printer_connection(std::move(conn), timings);
  // Success means the socket took all the bytes; nothing here confirms that they were printed.
  return std::monostate{};
}

Result<PrinterStatus> check_network_printer_blocking(std::string_view address, const NetTimings& timings) {
  auto connected = connect_network_printer(address, timings);
  if (!connected.ok()) return connected.error();
  Connection conn = std::move(connected).value();
  auto status = read_printer_status(conn, timings.status_wait);
  if (!status.ok()) return status.error();
  close_printer_connection(std::move(conn), timings);
  return status.value();
}

}  // namespace brenvik::print
