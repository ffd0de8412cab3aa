/*
 * Turns a print document into one finished bitmap. The paper size fixes the width in dots, a label
 * may narrow it, and each block is then drawn in document order below the one before, with a
 * shared y passed by reference as the cursor. Receipts end at their last inked row, while label
 * artwork goes on to a canvas as wide as the paper.
 */
#include "brenvik/print_core/render.h"

#include <algorithm>

#include "blocks.h"

namespace brenvik::print {

Result<std::uint32_t> drawing_width(const PrintDoc& doc) {
  auto paper = paper_width_dots(doc.paper_mm);
  if (!paper.ok()) return paper.error();
  std::uint32_t width = paper.value();
  // Label sizes convert at 8 dots per millimetre, so 20 mm gives 160 dots. The minimum keeps a
  // label from being drawn wider than its paper.
  if (doc.label && doc.label->width_mm) width = std::min<std::uint32_t>(width, *doc.label->width_mm * 8u);
  return width;
}

Result<Canvas> render_blocks(const PrintDoc& doc) {
  auto paper = paper_width_dots(doc.paper_mm);
  if (!paper.ok()) return paper.error();
  const std::uint32_t paper_width = paper.value();
  // Taking the value unchecked relies on the paper test above: an unsupported paper width is the
  // one error drawing_width can return.
  const std::uint32_t width = drawing_width(doc).value();

  const Layout layout{width};
  Canvas canvas(width);
  std::uint32_t y = 0;
  for (const Block& block : doc.blocks) {
    if (auto* b = std::get_if<TextBlock>(&block)) draw_text_block(canvas, layout, *b, y);
    else if (auto* r = std::get_if<RowBlock>(&block)) draw_row_block(canvas, layout, *r, y);
    else if (std::holds_alternative<DividerBlock>(block)) draw_divider(canvas, layout, y);
    else if (auto* s = std::get_if<SpaceBlock>(&block)) draw_space(canvas, *s, y);
    else if (auto* q = std::get_if<QrBlock>(&block)) draw_qr_block(canvas, layout, *q, y);
    else if (auto* c = std::get_if<BarcodeBlock>(&block)) draw_barcode_block(canvas, layout, *c, y);
    else if (auto* i = std::get_if<ImageBlock>(&block)) draw_image_block(canvas, layout, *i, y);
  }
  canvas.ensure_height(y);
  canvas.trim_bottom();
  if (!doc.label) return canvas;
  return place_on_label(canvas, paper_width, static_cast<std::uint32_t>(doc.label->height_mm) * 8u);
}

}  // namespace brenvik::print
