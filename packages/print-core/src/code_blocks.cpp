// QR and bar-code blocks.
#include <algorithm>

#include "blocks.h"
#include "brenvik/print_core/text.h"
#include "codes.h"

namespace brenvik::print {
namespace {

constexpr float kCaptionPx = 19.0f;
// Equals line_height(kCaptionPx), ceil(1.32 × 19); change the two together.
constexpr std::uint32_t kCaptionRows = 26;

std::int32_t i32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// Halves rounding down, where plain division would round negatives towards zero: -5 gives -3.
std::int64_t floor_half(std::int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Centres the text between margins of 4 dots; text wider than the content starts at column 4 and
// is cut at the right edge.
void draw_caption(Canvas& canvas, const Layout& layout, std::string_view data, std::uint32_t& y) {
  const std::uint32_t tw = text_width(data, kCaptionPx, false);
  const std::uint32_t free = layout.content() > tw ? layout.content() - tw : 0;
  draw_text(canvas, data, kCaptionPx, false, i32(4 + free / 2), i32(y));
  y += kCaptionRows;
}

}  // namespace

void draw_qr_block(Canvas& canvas, const Layout& layout, const QrBlock& block, std::uint32_t& y) {
  const auto qr = encode_qr(block.data);
  if (!qr) return;  // too long even for version 40: nothing printed
  const std::int64_t n = qr->size;
  // On 576-dot paper the cap is 260, so a 21-module symbol gets 260 / 29 = 8 dots a module and is
  // 168 dots wide.
  const std::int64_t cap = layout.qr_cap();
  // Room for a quiet zone of 4 modules on each side, within the cap.
  const std::int64_t scale = n + 8 > cap ? 1 : std::min<std::int64_t>(cap / (n + 8), 8);
  const std::int64_t size = n * scale;
  canvas.ensure_height(static_cast<std::uint32_t>(y + size));
  // Signed: a symbol wider than a narrow label starts left of the canvas and is clipped there.
  const std::int64_t x0 = floor_half(static_cast<std::int64_t>(layout.width) - size);
  for (int r = 0; r < qr->size; ++r)
    for (int c = 0; c < qr->size; ++c)
      if (qr->at(r, c))
        canvas.fill_rect(i32(x0 + c * scale), i32(static_cast<std::int64_t>(y) + r * scale), i32(scale), i32(scale));
  y += static_cast<std::uint32_t>(size);
}

void draw_barcode_block(Canvas& canvas, const Layout& layout, const BarcodeBlock& block, std::uint32_t& y) {
  const std::uint32_t h = block.height_dots ? std::clamp<std::uint32_t>(*block.height_dots, 16, 400) : 64;
  const auto modules = code128b_modules(block.data);
  std::uint32_t mw = 0;
  if (modules) {
    // Takes the widest module that fits. Ten characters make 145 modules; on 384-dot paper, with
    // 376 dots of content, 3 would need 435, so 2 is used for 290 dots.
    for (std::uint32_t w : {3u, 2u, 1u}) {
      if (static_cast<std::uint64_t>(w) * modules->size() <= layout.content()) {
        mw = w;
        break;
      }
    }
  }
  // Still 0 either because the data cannot be encoded or because it is too wide even at one dot a
  // module; both print the plain text.
  if (mw == 0) {
    draw_caption(canvas, layout, block.data, y);
    return;
  }
  const auto total = static_cast<std::uint32_t>(mw * modules->size());
  canvas.ensure_height(y + h);
  // The fit check above leaves at least 4 dots free on each side.
  const std::uint32_t x0 = (layout.width - total) / 2;
  for (std::size_t i = 0; i < modules->size(); ++i)
    if ((*modules)[i]) canvas.fill_rect(i32(x0 + i * mw), i32(y), i32(mw), i32(h));
  if (block.show_value) {
    // Leaves 4 white rows under the bars; draw_caption then moves y past the text.
    y += h + 4;
    draw_caption(canvas, layout, block.data, y);
  } else {
    y += h;
  }
}

}  // namespace brenvik::print
