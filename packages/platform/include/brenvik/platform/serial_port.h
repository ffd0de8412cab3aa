// One open serial port, written through POSIX termios.
//
// `open` configures the line as 8 data bits, no parity, one stop bit, no flow control, at the given
// speed (any speed the driver accepts, not only the standard ones), takes the port for itself
// (further opens are refused until it is closed) and raises DTR (ignored where the device has no
// modem lines). Every failure throws SerialError carrying the system's text. The port is closed by
// the destructor. One thread at a time per object; blocking calls: use from the blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace brenvik::platform {

struct SerialError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SerialPort {
 public:
  // `timeout` bounds each `write_all` as a whole.
  static SerialPort open(const std::string& path, std::uint32_t baud, std::chrono::milliseconds timeout);

  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&&) = delete;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  void set_rts(bool level);
  // Writes every byte, or fails; when the port takes nothing more before the time-out the text is
  // the system's time-out text ("Connection timed out").
  void write_all(std::span<const std::uint8_t> bytes);

 private:
  SerialPort(int fd, std::chrono::milliseconds timeout) : fd_(fd), timeout_(timeout) {}
  int fd_ = -1;
  std::chrono::milliseconds timeout_;
};

}  // namespace brenvik::platform
