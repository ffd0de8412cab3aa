// Pictures for image blocks: base64, PNG/JPEG/WebP decoding to 8-bit RGBA with the decoded size
// bounded from the header before any pixel is decoded, and resampling with a triangle filter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace brenvik::print {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 4, straight alpha
};

// Larger pictures are refused from their header: a receipt never needs them, and decoding one
// would take more memory than a till should spend on a print job.
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = 40'000'000;

// Standard alphabet, "=" padding required; leading and trailing Unicode white space is ignored.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Format recognised from the first bytes. nullopt for anything undecodable, empty or too large.
std::optional<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes);

// Exactly width × height, separable triangle filter (vertical pass, then horizontal).
RgbaImage resample(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace brenvik::print
