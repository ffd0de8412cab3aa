// Placing a label's content on a canvas of the label's exact size.
#include <algorithm>
#include <cstring>

#include "blocks.h"

namespace brenvik::print {

Canvas place_on_label(const Canvas& content, std::uint32_t paper_width, std::uint32_t height_rows) {
  Canvas label(paper_width);
  label.ensure_height(height_rows);
  const std::uint32_t rows = std::min(content.height(), height_rows);
  // Centred to the nearest whole byte: the left gap is rounded down to a multiple of 8 dots.
  const std::uint32_t dx = (paper_width - content.width()) / 16;
  const std::uint32_t dy = (height_rows - rows) / 2;
  for (std::uint32_t r = 0; r < rows; ++r) {
    auto from = content.rows(r, 1);
    auto to = label.mutable_rows(dy + r, 1);
    std::memcpy(to.data() + dx, from.data(), from.size());
  }
  return label;
}

}  // namespace brenvik::print
