/*
 * Keeps a 1-bit picture as packed rows, with the leftmost dot in the highest bit of each byte.
 * Drawing grows the canvas downward on demand, while dots off the left, right or top are dropped;
 * trim_bottom later cuts the blank rows. The functions that change the height keep data_ at
 * height_ × bytes_per_row() bytes. Spans from rows and mutable_rows point into data_, so take them
 * again after growing or trimming.
 */
#include "brenvik/print_core/canvas.h"

#include <algorithm>

namespace brenvik::print {

// Only ever grows; the added rows are zero, which is white.
void Canvas::ensure_height(std::uint32_t rows) {
  if (rows <= height_) return;
  data_.resize(static_cast<std::size_t>(rows) * bytes_per_row(), 0);
  height_ = rows;
}

void Canvas::set_pixel(std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width_) return;
  const auto row = static_cast<std::uint32_t>(y);
  if (row >= height_) ensure_height(row + 1);
  const auto ux = static_cast<std::uint32_t>(x);
  // Column 10 lands in byte 1 with mask 0x20.
  data_[static_cast<std::size_t>(row) * bytes_per_row() + ux / 8] |= static_cast<std::uint8_t>(0x80u >> (ux % 8));
}

void Canvas::fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return;
  // Clip columns first so that wide rectangles cost one pass per row; rows below grow the canvas
  // exactly as single dots would, rows above are dropped.
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  // The sum is taken in 64 bits, so x + w cannot overflow.
  const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(x) + w, width_);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(y) + h, INT32_MAX);
  if (x0 >= x1 || y0 >= y1) return;
  // Reached only when some column is visible, so a rectangle wholly off the sides does not add
  // rows.
  ensure_height(static_cast<std::uint32_t>(y1));
  for (std::int64_t row = y0; row < y1; ++row) {
    std::uint8_t* line = data_.data() + static_cast<std::size_t>(row) * bytes_per_row();
    for (std::int64_t col = x0; col < x1; ++col) line[col / 8] |= static_cast<std::uint8_t>(0x80u >> (col % 8));
  }
}

void Canvas::trim_bottom() {
  const std::uint32_t bpr = bytes_per_row();
  // A wholly white canvas ends at height 0.
  while (height_ > 0) {
    auto last = data_.begin() + static_cast<std::ptrdiff_t>(height_ - 1) * bpr;
    if (std::any_of(last, last + bpr, [](std::uint8_t b) { return b != 0; })) break;
    --height_;
    data_.resize(static_cast<std::size_t>(height_) * bpr);
  }
}

// No range check: first + count must not exceed the height.
std::span<const std::uint8_t> Canvas::rows(std::uint32_t first, std::uint32_t count) const {
  return {data_.data() + static_cast<std::size_t>(first) * bytes_per_row(),
          static_cast<std::size_t>(count) * bytes_per_row()};
}

std::span<std::uint8_t> Canvas::mutable_rows(std::uint32_t first, std::uint32_t count) {
  return {data_.data() + static_cast<std::size_t>(first) * bytes_per_row(),
          static_cast<std::size_t>(count) * bytes_per_row()};
}

bool Canvas::pixel(std::uint32_t x, std::uint32_t y) const {
  // Reading outside the canvas gives white and, unlike set_pixel, does not grow it.
  if (x >= width_ || y >= height_) return false;
  return (data_[static_cast<std::size_t>(y) * bytes_per_row() + x / 8] & (0x80u >> (x % 8))) != 0;
}

}  // namespace brenvik::print
