/*
 * Reads the tty's settings, replaces both speed fields with BOTHER plus the plain baud number, and
 * writes them back with the other settings kept.
 */
#include "serial_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace brenvik::platform {

int set_custom_speed(int fd, std::uint32_t baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  // Input speed bits sit IBSHIFT above the output ones; bits left in either field would mix with
  // BOTHER and select another speed.
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
}

}  // namespace brenvik::platform
