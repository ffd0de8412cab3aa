/*
 * Opens a serial device in non-blocking mode, sets it to raw 8N1 and writes to it under a
 * deadline. open() hands the descriptor to a SerialPort at once, so its destructor cleans up when
 * a later step throws. System errors pass through fail(), which turns the errno value into a
 * SerialError.
 */
#include "brenvik/platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial_speed.h"

namespace brenvik::platform {
namespace {

[[noreturn]] void fail(int err) { throw SerialError(std::strerror(err)); }

// Returns 0 for a speed without a termios constant; configure() then takes the set_custom_speed
// path.
speed_t standard_speed(std::uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    default: return 0;
  }
}

void configure(int fd, std::uint32_t baud) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) fail(errno);
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line, so a device that does not raise it still works; CREAD enables
  // the receiver.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  speed_t speed = standard_speed(baud);
  if (speed != 0 && (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)) fail(errno);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) fail(errno);
  // Comes after tcsetattr, which would otherwise write the old speed held in tio over the custom
  // one.
  if (speed == 0) {
    if (int err = set_custom_speed(fd, baud); err != 0) fail(err);
  }
}

}  // namespace

SerialPort SerialPort::open(const std::string& path, std::uint32_t baud, std::chrono::milliseconds timeout) {
  // O_NONBLOCK keeps open from waiting for a carrier and lets write_all time its waits with poll.
  // O_NOCTTY keeps the port from becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail(errno);
  SerialPort port(fd, timeout);  // closes on every failure below
  if (::ioctl(fd, TIOCEXCL) != 0) fail(errno);
  configure(fd, baud);
  int dtr = TIOCM_DTR;
  (void)::ioctl(fd, TIOCMBIS, &dtr);
  return port;
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
SerialPort::SerialPort(SerialPort&& other) noexcept : fd_(other.fd_), timeout_(other.timeout_) { other.fd_ = -1; }

SerialPort::~SerialPort() {
  if (fd_ < 0) return;
  // The exclusive flag belongs to the tty, not to this descriptor: clear it so that the next open
  // succeeds even while another process keeps the device open.
  (void)::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

void SerialPort::set_rts(bool level) {
  int rts = TIOCM_RTS;
  if (::ioctl(fd_, level ? TIOCMBIS : TIOCMBIC, &rts) != 0) fail(errno);
}

void SerialPort::write_all(std::span<const std::uint8_t> bytes) {
  using clock = std::chrono::steady_clock;
  // One deadline covers the whole call; partial writes do not extend it.
  const auto deadline = clock::now() + timeout_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) fail(errno);
    // Reached when the driver has no room. The rest is cut to whole milliseconds, so 0.6 ms left
    // already counts as a time-out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) fail(ETIMEDOUT);
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    // An interrupted poll goes round again, and the time left is worked out anew from the fixed
    // deadline.
    if (r < 0 && errno != EINTR) fail(errno);
    if (r == 0) fail(ETIMEDOUT);
    // A hung-up device makes poll return at once each time, so without this the loop could spin
    // until the deadline.
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) fail(EIO);
  }
}

}  // namespace brenvik::platform
