// Speeds outside the B-constant table, set through the kernel's termios2 interface. Kept apart
// because the kernel's termios header cannot share a file with the C library's.
#pragma once

#include <cstdint>

namespace brenvik::platform {

// Sets input and output speed of the open tty `fd` to `baud`; 0 or an errno value.
int set_custom_speed(int fd, std::uint32_t baud);

}  // namespace brenvik::platform
