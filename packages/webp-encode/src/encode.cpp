// The encoder and the base64 texts the page speaks.
#include <algorithm>
#include <array>

#include <webp/encode.h>

#include "brenvik/webp_encode/webp_encode.h"

namespace brenvik::webp_encode {

std::optional<std::vector<std::uint8_t>> encode_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                     std::uint32_t height, double quality) {
  // Bounding the sides first keeps the later int casts in range: the row stride, width * 4, is at
  // most 32768.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  if (static_cast<std::uint64_t>(width) * height > kMaxPixels) return std::nullopt;
  if (rgba.size() != static_cast<std::size_t>(width) * height * 4) return std::nullopt;
  // libwebp takes quality from 0 to 100, so 0.85 becomes 85 and anything above 1 becomes 100.
  const float q = static_cast<float>(std::clamp(quality, 0.0, 1.0) * 100.0);
  std::uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4), q, &out);
  // WebPEncodeRGBA reports failure as size 0. WebPFree accepts null, so both failure forms share
  // this exit.
  if (size == 0 || !out) {
    WebPFree(out);
    return std::nullopt;
  }
  // The output buffer belongs to libwebp's allocator, so the bytes are copied into the vector
  // before WebPFree releases it.
  std::vector<std::uint8_t> file(out, out + size);
  WebPFree(out);
  return file;
}

namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time. Characters outside the alphabet, '=' included, stay -1; the unsigned char
// index keeps bytes from 0x80 up from becoming negative.
constexpr std::array<int, 256> reverse_alphabet() {
  std::array<int, 256> r{};
  r.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return r;
}
constexpr auto kReverse = reverse_alphabet();
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // One or two bytes are left over. For "Ma", v is 0x4D6100, which splits into 19, 22 and 4,
  // giving "TWE" and one '='.
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Empty text passes this check, skips the loop and decodes to an empty vector, not nullopt.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t v = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last group, at its fourth place, or at its third when the
      // fourth is '=' too. Any other '=' falls through to the table, finds -1 and is refused.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++pad;
        v <<= 6;
        continue;
      }
      const int d = kReverse[static_cast<unsigned char>(c)];
      if (d < 0 || pad > 0) return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    // The bits under the padding must be zero, so that every byte string has one text.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
    // v holds 24 bits with the first byte on top; each '=' drops one byte from the end, so "TWE="
    // yields 0x4D and 0x61.
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace brenvik::webp_encode
