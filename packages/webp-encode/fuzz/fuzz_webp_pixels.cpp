// The page hands the encoder a base64 text and a size. Whatever the text, decoding it never reads past
// it, a decoded text encodes back to itself, and pixels whose length does not match the size are
// refused rather than read. The first two bytes choose a small picture size; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brenvik/webp_encode/webp_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brenvik::webp_encode;
  if (size < 2) return 0;
  const std::uint32_t width = data[0] % 17, height = data[1] % 17;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  auto pixels = base64_decode(text);
  if (!pixels) return 0;
  if (base64_encode(*pixels) != text) std::abort();
  const bool fits = width > 0 && height > 0 && pixels->size() == static_cast<std::size_t>(width) * height * 4;
  if (encode_rgba(*pixels, width, height, 0.5).has_value() != fits) std::abort();
  return 0;
}
