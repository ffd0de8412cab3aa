/*
 * Drives SerialPort against pseudo-terminals, so line settings, written bytes, exclusive use and
 * timeouts are tested without hardware. The port opens the slave by its path, while the test looks
 * at the settings and the output from the master side. Failures are recognised by the system's
 * error text in SerialError.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "brenvik/platform/serial_port.h"

using brenvik::platform::SerialError;
using brenvik::platform::SerialPort;
using namespace std::chrono_literals;

namespace {

// A pseudo-terminal: the port under test opens the slave, the test reads the master.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    // O_NOCTTY keeps the terminal from becoming the process's controlling one; O_NONBLOCK keeps a
    // read from hanging the test.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::ptsname(master);
  }
  ~Pty() { ::close(master); }
  // Collects output until 200 ms pass with nothing new. Once the slave is closed, Linux hands over
  // the buffered bytes and then fails the read with EIO, which ends the loop as well.
  std::string drain() {
    std::string out;
    char buf[4096];
    while (true) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) break;
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
};

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(SerialPort, WritesRawBytesAt8N1) {
  Pty pty;
  {
    // The inner scope closes the port before the drain, so the bytes must also survive the close.
    auto port = SerialPort::open(pty.slave, 9600, 2s);
    termios tio{};
    // A pseudo-terminal's master reports the slave's settings.
    ASSERT_EQ(::tcgetattr(pty.master, &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);  // "\n" must not become "\r\n"
    // The literal is split because A is a hex digit and would otherwise be taken into the \x0c
    // escape. The bytes cover a control code, a line feed and a two-byte UTF-8 character.
    port.write_all(bytes("\x0c" "A\n\xc3\xa9"));
  }
  EXPECT_EQ(pty.drain(), "\x0c" "A\n\xc3\xa9");
}

TEST(SerialPort, OpenFailuresCarryTheSystemText) {
  try {
    SerialPort::open("/dev/no-such-port", 9600, 2s);
    FAIL() << "opened a missing port";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
  try {
    // /dev/null opens without trouble, so this failure comes from the terminal settings step, not
    // from open.
    SerialPort::open("/dev/null", 9600, 2s);
    FAIL() << "configured a non-terminal";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), "Inappropriate ioctl for device");
  }
}

TEST(SerialPort, NonStandardSpeedIsAccepted) {
  Pty pty;
  // 12345 has no B constant. The test checks that the speed is accepted and data still flows, not
  // the resulting rate.
  auto port = SerialPort::open(pty.slave, 12345, 2s);
  port.write_all(bytes("ok"));
  EXPECT_EQ(pty.drain(), "ok");
}

TEST(SerialPort, ExclusiveWhileOpenAndReleasedOnClose) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens exclusive terminals anyway";
  Pty pty;
  // This descriptor keeps the terminal alive after the port closes, so the final open shows that
  // closing gives up the exclusive use, not that the terminal was torn down.
  int keep = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);  // another user of the device
  ASSERT_GE(keep, 0);
  {
    auto port = SerialPort::open(pty.slave, 9600, 2s);
    EXPECT_THROW(SerialPort::open(pty.slave, 9600, 2s), SerialError);
  }
  EXPECT_NO_THROW(SerialPort::open(pty.slave, 9600, 2s));
  ::close(keep);
}

TEST(SerialPort, WriteTimesOutWhenNobodyReads) {
  Pty pty;  // the master is never read, so the slave's buffer fills
  auto port = SerialPort::open(pty.slave, 9600, 100ms);
  // 1,048,576 bytes are far more than the terminal buffers, so write_all must run into its 100 ms
  // limit.
  std::vector<std::uint8_t> big(1 << 20, 'x');
  try {
    port.write_all(big);
    FAIL() << "a megabyte fitted into the pseudo-terminal";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), "Connection timed out");
  }
}
