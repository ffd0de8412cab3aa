// Pictures of image blocks come from pages and https: any bytes decode or are refused, within the
// size bounds taken from the header, and a decoded picture holds exactly its pixels.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "../src/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brenvik::print;
  auto image = decode_picture(std::span<const std::uint8_t>(data, size));
  if (!image) return 0;
  if (image->width == 0 || image->height == 0 || image->width > kMaxPictureSide ||
      image->height > kMaxPictureSide ||
      std::uint64_t{image->width} * image->height > kMaxPicturePixels ||
      image->pixels.size() != std::size_t{image->width} * image->height * 4)
    std::abort();
  if (image->width <= 256 && image->height <= 256) resample(*image, 7, 5);
  return 0;
}
