// Drawing of each block kind at the running cursor; shared layout values of one document.
#pragma once

#include <algorithm>
#include <cstdint>

#include "brenvik/print_core/canvas.h"
#include "brenvik/print_core/print_doc.h"

namespace brenvik::print {

struct Layout {
  std::uint32_t width;  // W
  std::uint32_t content() const { return width - 8; }
  std::uint32_t row_right_limit() const { return 2 * (width - 8) / 3; }
  std::uint32_t row_left_base() const { return width - 22; }
  std::uint32_t qr_cap() const { return std::min<std::uint32_t>(3 * (width - 8) / 5, 260); }
};

// Each advances y past what it drew.
void draw_text_block(Canvas& canvas, const Layout& layout, const TextBlock& block, std::uint32_t& y);
void draw_row_block(Canvas& canvas, const Layout& layout, const RowBlock& block, std::uint32_t& y);
void draw_divider(Canvas& canvas, const Layout& layout, std::uint32_t& y);
void draw_space(Canvas& canvas, const SpaceBlock& block, std::uint32_t& y);
void draw_qr_block(Canvas& canvas, const Layout& layout, const QrBlock& block, std::uint32_t& y);
void draw_barcode_block(Canvas& canvas, const Layout& layout, const BarcodeBlock& block, std::uint32_t& y);
void draw_image_block(Canvas& canvas, const Layout& layout, const ImageBlock& block, std::uint32_t& y);

// The content canvas centred on a blank label canvas of paper_width × height_rows.
Canvas place_on_label(const Canvas& content, std::uint32_t paper_width, std::uint32_t height_rows);

}  // namespace brenvik::print
