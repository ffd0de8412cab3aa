#include "brenvik/platform/device.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

namespace brenvik::platform {

std::optional<std::string> computer_name() {
  long max = sysconf(_SC_HOST_NAME_MAX);
  // One more byte than the longest name so that a cut-off name is seen (no NUL inside the buffer).
  std::vector<char> buffer(static_cast<std::size_t>(max > 0 ? max : HOST_NAME_MAX) + 2, '\0');
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace brenvik::platform
