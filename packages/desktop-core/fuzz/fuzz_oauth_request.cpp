// The sign-in loopback server reads whatever another local program sends to its port. Whatever the
// bytes, the request it reads holds together: the path and the callback text are the target's two
// halves, and every text is valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "oauth_request.h"

namespace {

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using brenvik::desktop_core::parse_oauth_request;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto r = parse_oauth_request(bytes);
  const auto q = r.target.find('?');
  if (q == std::string::npos) {
    if (r.path != r.target || !r.callback_text.empty()) std::abort();
  } else if (r.path + "?" + r.callback_text != r.target) {
    std::abort();
  }
  for (const auto* text : {&r.method, &r.target, &r.path, &r.callback_text})
    if (!valid_utf8(*text)) std::abort();
  if (r.host && !valid_utf8(*r.host)) std::abort();
  for (std::uint16_t port : {std::uint16_t{0}, std::uint16_t{8765}}) (void)brenvik::desktop_core::is_loopback_host(r.host, port);
  return 0;
}
