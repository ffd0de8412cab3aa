// Text for the pole display comes from the page: whatever the bytes, a line fitted to a width never
// holds more characters than that width (the first byte of the input chooses it), and a display line
// holds no control byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "brenvik/displays/pole_display.h"

namespace {

std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t width = data[0] % 41;
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  auto fitted = brenvik::displays::fit_line(line, width);
  if (characters(fitted) > width) std::abort();
  auto shown = brenvik::displays::display_line(line, width);
  if (characters(shown) != width) std::abort();
  for (unsigned char c : shown)
    if (c < 0x20 || c == 0x7F) std::abort();
  brenvik::displays::pole_display_port(line);
  return 0;
}
