#include "brenvik/displays/pole_display.h"

namespace brenvik::displays {
namespace {

// The length of the well-formed UTF-8 sequence at `i` and its code point; 0 when the bytes there
// are not one (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::size_t utf8_at(const std::string& s, std::size_t i, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  if (lead < 0x80) len = 1, cp = lead;
  else if (lead >= 0xC2 && lead <= 0xDF) len = 2, cp = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) len = 3, cp = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) len = 4, cp = lead & 0x07;
  else return 0;
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// C0 controls (ESC, BEL, NUL, tab, line breaks), DEL and the C1 controls (CSI among them).
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string without_controls(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    char32_t cp = 0;
    const std::size_t len = utf8_at(line, i, cp);
    if (len == 0) {
      ++i;  // a byte that is no character: an 8-bit device could read it as a C1 control
      continue;
    }
    if (!is_control(cp)) out.append(line, i, len);
    i += len;
  }
  return out;
}

std::string display_line(const std::string& line, std::size_t width) { return fit_line(without_controls(line), width); }

}  // namespace brenvik::displays
