// The 1-bit picture a print document is drawn onto, stored exactly as ESC/POS raster rows.
//
// Rows run top to bottom, width / 8 bytes each, bit 7 the leftmost dot, a set bit a black dot. The
// width is fixed at construction (a multiple of 8); the height grows as drawing reaches lower rows.
// A canvas belongs to one print job: not safe for concurrent use. Rows handed out by `rows` stay
// valid until the canvas next grows or shrinks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brenvik::print {

class Canvas {
 public:
  explicit Canvas(std::uint32_t width) : width_(width) {}

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t bytes_per_row() const { return width_ / 8; }
  const std::vector<std::uint8_t>& data() const { return data_; }

  // Grows to `rows` rows of white; a smaller value changes nothing.
  void ensure_height(std::uint32_t rows);
  // Dots left of, above or right of the canvas are dropped; below it, the canvas grows.
  void set_pixel(std::int32_t x, std::int32_t y);
  void fill_rect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
  // Drops blank rows at the bottom; blank rows above the last dot stay.
  void trim_bottom();
  // Rows first .. first + count - 1 as one slice (the caller keeps within the height).
  std::span<const std::uint8_t> rows(std::uint32_t first, std::uint32_t count) const;
  // For copying whole rows between canvases (label placement).
  std::span<std::uint8_t> mutable_rows(std::uint32_t first, std::uint32_t count);

  bool pixel(std::uint32_t x, std::uint32_t y) const;

 private:
  std::uint32_t width_;
  std::uint32_t height_ = 0;
  std::vector<std::uint8_t> data_;
};

}  // namespace brenvik::print
