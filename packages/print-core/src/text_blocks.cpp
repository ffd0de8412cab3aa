// Text, row, divider and space blocks.
#include <algorithm>
#include <cmath>

#include "blocks.h"
#include "brenvik/print_core/text.h"
#include "numeric.h"

namespace brenvik::print {
namespace {

constexpr std::int32_t kMargin = 4;

// Capping before the cast keeps a huge unsigned value from turning negative.
std::int32_t i32(std::uint32_t v) { return static_cast<std::int32_t>(std::min<std::uint32_t>(v, INT32_MAX)); }

}  // namespace

void draw_text_block(Canvas& canvas, const Layout& layout, const TextBlock& block, std::uint32_t& y) {
  const float px = text_size_px(block.size);
  const std::uint32_t lh = line_height(px);
  const auto lines = wrap_text(block.text, px, block.bold, layout.content());
  // Gives 2, 2, 3 and 4 dots from Small to Huge.
  const std::int32_t thickness = std::max(round_to_i32(px / 12.0f), 2);
  const float ascent = font_ascent(font_face(block.bold), px);
  for (const auto& line : lines) {
    const std::uint32_t lw = text_width(line, px, block.bold);
    // A line can still be wider than the content when a single glyph is; it then starts at the
    // left margin instead of wrapping the unsigned subtraction.
    const std::uint32_t free = lw > layout.content() ? 0 : layout.content() - lw;
    std::uint32_t offset = 0;
    if (block.align == TextAlign::Center) offset = free / 2;
    if (block.align == TextAlign::Right) offset = free;
    draw_text(canvas, line, px, block.bold, kMargin + i32(offset), i32(y));
    if (block.strike) {
      // The bar's top sits 0.36 of the text size above the baseline, and the bar reaches 2 dots
      // beyond the measured text on both sides.
      const std::int32_t top = round_to_i32(static_cast<float>(y) + ascent - 0.36f * px);
      canvas.fill_rect(2 + i32(offset), top, i32(lw) + 4, thickness);
    }
    y += lh;
  }
}

// Draws the right text flush right on the first line and wraps the left text beside it. The left
// column keeps its narrowed width on later lines too.
void draw_row_block(Canvas& canvas, const Layout& layout, const RowBlock& block, std::uint32_t& y) {
  const float px = text_size_px(block.size);
  const std::uint32_t lh = line_height(px);
  const std::uint32_t rw = text_width(block.right, px, block.bold);
  const std::int32_t right_x = kMargin + i32(layout.content() > rw ? layout.content() - rw : 0);
  if (rw > layout.row_right_limit()) {
    // Too wide to share a line: the left text above, the right text on a line of its own.
    for (const auto& line : wrap_text(block.left, px, block.bold, layout.content())) {
      draw_text(canvas, line, px, block.bold, kMargin, i32(y));
      y += lh;
    }
    draw_text(canvas, block.right, px, block.bold, right_x, i32(y));
    y += lh;
    return;
  }
  // y stays put here so that the first left line shares this row. wrap_text returns at least one
  // line, so the loop below still moves y on when the left text is empty.
  draw_text(canvas, block.right, px, block.bold, right_x, i32(y));
  // At least 14 dots stay free between the two texts.
  for (const auto& line : wrap_text(block.left, px, block.bold, layout.row_left_base() - rw)) {
    draw_text(canvas, line, px, block.bold, kMargin, i32(y));
    y += lh;
  }
}

void draw_divider(Canvas& canvas, const Layout& layout, std::uint32_t& y) {
  // Dashes of 6 dots with gaps of 4 run between 4-dot margins. The last one is cut at the margin:
  // at width 160 it starts at 154 and is 2 dots long.
  const std::uint32_t end = layout.width - 4;
  for (std::uint32_t x = 4; x < end; x += 10) {
    const std::uint32_t stop = std::min(x + 6, end);
    canvas.fill_rect(i32(x), i32(y + 6), i32(stop - x), 2);
  }
  y += 14;
}

void draw_space(Canvas& canvas, const SpaceBlock& block, std::uint32_t& y) {
  // The cap of 400 dots is 50 mm at 8 dots per millimetre, so one block cannot feed out a long
  // blank strip.
  y += std::min<std::uint32_t>(block.dots, 400);
  canvas.ensure_height(y);
}

}  // namespace brenvik::print
