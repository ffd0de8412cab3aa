// Network printers: ESC/POS over a TCP connection (port 9100 unless the address names another), with
// the DLE EOT real-time status probe before every job.
//
// Every call blocks (connects, waits for status bytes, drains the connection when closing): run it on
// the runtime's blocking pool. Calls share nothing; a `Connection` belongs to the one call that opened
// it and is closed before that call returns, on every path. Log target `brenvik_print_core::net`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenvik/print_core/result.h"

namespace brenvik::print {

using std::chrono::milliseconds;

enum class PrinterStatus { Ready, Unknown, PaperOut, CoverOpen, Fault };

// "ready", "unknown", "paperOut", "coverOpen", "fault".
std::string_view printer_status_text(PrinterStatus status);

// The waits of the transport. The defaults are the product's; tests shorten them.
struct NetTimings {
  milliseconds connect_timeout{4000};    // per socket address
  milliseconds retry_pause_1{500};       // after pass 1
  milliseconds retry_pause_2{1500};      // after pass 2
  milliseconds send_timeout{20000};      // SO_SNDTIMEO
  milliseconds status_wait{800};         // one status reply
  milliseconds drain_read_timeout{500};  // one read while closing
  milliseconds drain_limit{5000};        // the whole orderly close
};

// An open TCP connection to a printer; closes its socket when destroyed (abruptly, without draining).
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  Connection(Connection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  int fd() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The address trimmed of Unicode white space, as the error messages name it.
std::string trim_printer_address(std::string_view address);
// The text handed to the resolver: "host:9100" for a bare host, "[v6]:9100" for a bare IPv6 address,
// otherwise the trimmed address itself.
std::string address_with_port(std::string_view trimmed);

// Resolves and connects in at most three passes. Errors: net_invalid_address, net_refused,
// net_unreachable (the last two with the socket error's text as detail).
Result<Connection> connect_network_printer(std::string_view address, const NetTimings& timings = {});

// One DLE EOT n request. The byte when the printer answered validly (byte & 0x93 == 0x12), nullopt for
// no answer; net_unreachable naming the peer when the request cannot be written.
Result<std::optional<std::uint8_t>> query_status_byte(Connection& conn, std::uint8_t n, milliseconds wait);

Result<PrinterStatus> read_printer_status(Connection& conn, milliseconds wait);

// Shuts the sending side and reads until the printer closes, a read fails, or the drain limit passes.
void close_printer_connection(Connection conn, const NetTimings& timings = {});

// The whole job: connect, probe, refuse on paper out / cover open / error, send in 4096-byte chunks,
// close in an orderly way.
Result<std::monostate> send_network_print_job_blocking(std::string_view address,
                                                       const std::vector<std::uint8_t>& bytes,
                                                       const NetTimings& timings = {});

// The printer's status without printing; paper out, cover open and fault are statuses here.
Result<PrinterStatus> check_network_printer_blocking(std::string_view address,
                                                     const NetTimings& timings = {});

}  // namespace brenvik::print
