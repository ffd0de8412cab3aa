// Picture blocks: decoded, scaled to the block's width, turned to grey and dithered to dots.
#include <algorithm>

#include "blocks.h"
#include "picture.h"

namespace brenvik::print {

void draw_image_block(Canvas& canvas, const Layout& layout, const ImageBlock& block, std::uint32_t& y) {
  const auto bytes = decode_base64(block.base64);
  if (!bytes) return;
  const auto picture = decode_picture(*bytes);
  if (!picture || picture->width == 0 || picture->height == 0) return;

  const std::uint64_t pct = std::clamp<std::uint32_t>(block.width_pct, 10, 100);
  // Never enlarged more than four times; very tall pictures are squeezed, not narrowed.
  const std::uint64_t tw = std::min<std::uint64_t>(pct * layout.width / 100, 4ull * picture->width);
  const std::uint64_t th = std::clamp<std::uint64_t>(picture->height * tw / picture->width, 1, 1200);
  const RgbaImage scaled = resample(*picture, static_cast<std::uint32_t>(tw), static_cast<std::uint32_t>(th));

  // Grey levels with transparent parts counting as white; never clamped while errors spread.
  std::vector<float> grey(static_cast<std::size_t>(tw * th));
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = scaled.pixels.data() + i * 4;
    const float a = static_cast<float>(p[3]) / 255.0f;
    grey[i] = (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) * a + 255.0f * (1.0f - a);
  }

  canvas.ensure_height(static_cast<std::uint32_t>(y + th));
  const auto x0 = static_cast<std::int32_t>((layout.width - tw) / 2);
  const auto w = static_cast<std::int64_t>(tw), h = static_cast<std::int64_t>(th);
  for (std::int64_t r = 0; r < h; ++r) {
    for (std::int64_t c = 0; c < w; ++c) {
      const float v = grey[static_cast<std::size_t>(r * w + c)];
      const bool dot = v < 128.0f;
      if (dot) canvas.set_pixel(x0 + static_cast<std::int32_t>(c), static_cast<std::int32_t>(y + r));
      const float e = v - (dot ? 0.0f : 255.0f);
      auto spread = [&](std::int64_t rr, std::int64_t cc, float share) {
        if (cc >= 0 && cc < w && rr < h) grey[static_cast<std::size_t>(rr * w + cc)] += e * share;
      };
      spread(r, c + 1, 7.0f / 16.0f);
      spread(r + 1, c - 1, 3.0f / 16.0f);
      spread(r + 1, c, 5.0f / 16.0f);
      spread(r + 1, c + 1, 1.0f / 16.0f);
    }
  }
  y += static_cast<std::uint32_t>(th) + 6;
}

}  // namespace brenvik::print
