// PNG, JPEG and WebP decoding. Every decoder reads the header first and refuses a picture whose
// decoded size would pass the bound, so that a small file cannot make a print job allocate gigabytes.
#include <cstring>
#include <memory>

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include "picture.h"

namespace brenvik::print {
namespace {

// The sides are checked before the product, which therefore stays at or below 16384 × 16384 and
// cannot overflow 64 bits. Both limits matter: 8000 × 5000 is exactly 40,000,000 pixels and
// passes, while 16384 × 16384 has allowed sides but too many pixels.
bool size_allowed(std::uint64_t w, std::uint64_t h) {
  return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  // libpng's simplified API wants the struct zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (!size_allowed(image.width, image.height)) {
    // A successful begin leaves libpng state allocated, so this early return has to release it.
    png_image_free(&image);
    return std::nullopt;
  }
  // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: four
  // bytes a pixel for RGBA.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

std::optional<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes) {
  // The handle owns the decompressor, so tjDestroy runs on every return below.
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
  if (!handle) return std::nullopt;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colorspace) != 0)
    return std::nullopt;
  if (width <= 0 || height <= 0 || !size_allowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return std::nullopt;
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  // TurboJPEG does not convert CMYK to RGB itself, so these files are decoded to four channels and
  // converted here.
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
    // Such files store inverted CMYK; ink is taken off white channel by channel.
    std::vector<std::uint8_t> cmyk(static_cast<std::size_t>(width) * height * 4);
    if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), cmyk.data(), width, 0,
                      height, TJPF_CMYK, 0) != 0)
      return std::nullopt;
    out.pixels.resize(cmyk.size());
    for (std::size_t i = 0; i < cmyk.size(); i += 4) {
      const unsigned k = cmyk[i + 3];
      // With inverted values 255 means no ink, so colour and black are multiplied and scaled back:
      // a channel of 200 with k = 128 gives 200 * 128 / 255 = 100, k = 255 leaves 200, and k = 0
      // gives black.
      for (int ch = 0; ch < 3; ++ch) out.pixels[i + ch] = static_cast<std::uint8_t>(cmyk[i + ch] * k / 255);
      out.pixels[i + 3] = 255;
    }
    return out;
  }
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), out.pixels.data(), width, 0,
                    height, TJPF_RGBA, 0) != 0)
    return std::nullopt;
  return out;
}

std::optional<RgbaImage> decode_webp(std::span<const std::uint8_t> bytes) {
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) return std::nullopt;
  if (width <= 0 || height <= 0 || !size_allowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return std::nullopt;
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // The last argument is the row stride in bytes; the side limit keeps width * 4 at 65536 or less.
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(), width * 4))
    return std::nullopt;
  return out;
}

}  // namespace

// Each length test stands before its byte comparison, so short or empty input matches nothing and
// falls through to nullopt. A WebP file needs 12 bytes because its "WEBP" mark follows "RIFF" and
// a four-byte size, which is not compared.
std::optional<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return decode_png(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decode_jpeg(bytes);
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
    return decode_webp(bytes);
  return std::nullopt;
}

}  // namespace brenvik::print
