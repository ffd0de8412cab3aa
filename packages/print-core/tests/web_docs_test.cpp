// Receipts exactly as the web application builds them (the fixtures its tests keep in step), printed
// end to end from JSON text to ESC/POS bytes: every block's own picture must be found on the paper,
// in order, and a product name too long for its row must wrap inside the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "brenvik/print_core/escpos.h"
#include "brenvik/print_core/render.h"
#include "brenvik/print_core/text.h"
#include "test_support.h"

namespace brenvik::print {
namespace {

using namespace testing;

struct Band {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// The rows between the first and the last black dot; none for a blank canvas.
std::optional<Band> inked_rows(const Canvas& c) {
  const auto bpr = c.bytes_per_row();
  auto blank = [&](std::uint32_t y) {
    const auto r = c.rows(y, 1);
    return std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 0; });
  };
  std::uint32_t top = 0;
  while (top < c.height() && blank(top)) ++top;
  if (top == c.height() || bpr == 0) return std::nullopt;
  std::uint32_t bottom = c.height();
  while (blank(bottom - 1)) --bottom;
  return Band{top, bottom - top};
}

// First row at or below `from` where `paper` holds exactly the band of `piece`.
std::optional<std::uint32_t> find_band(const Canvas& paper, const Canvas& piece, Band band, std::uint32_t from) {
  const auto want = piece.rows(band.first, band.count);
  for (std::uint32_t y = from; y + band.count <= paper.height(); ++y) {
    const auto got = paper.rows(y, band.count);
    if (std::equal(want.begin(), want.end(), got.begin())) return y;
  }
  return std::nullopt;
}

class WebReceipt : public ::testing::TestWithParam<int> {};

TEST_P(WebReceipt, EveryBlockIsOnThePaperInOrder) {
  const int mm = GetParam();
  const std::string json = read_text_file(fixture_path("web-receipt-" + std::to_string(mm) + ".json"));
  const auto doc = read_print_doc(json);
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  const auto bytes = prepare_print_document_blocking(json);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  const std::uint32_t width = mm == 58 ? 384 : 576;
  const Paper paper = paper_from_stream(bytes.value(), width);
  save_canvas_png(paper.canvas, "web-receipt-" + std::to_string(mm) + ".png");

  std::uint32_t cursor = 0;
  std::size_t found = 0;
  bool long_row_wrapped = false;
  for (std::size_t i = 0; i < doc.value().blocks.size(); ++i) {
    PrintDoc alone;
    alone.paper_mm = doc.value().paper_mm;
    alone.blocks = {doc.value().blocks[i]};
    const Canvas piece = render_blocks(alone).value();
    const auto band = inked_rows(piece);
    if (!band) continue;  // spaces draw nothing of their own
    const auto at = find_band(paper.canvas, piece, *band, cursor);
    ASSERT_TRUE(at.has_value()) << "block " << i << " is not on the paper below row " << cursor;
    cursor = *at + band->count;
    ++found;
    if (const auto* row = std::get_if<RowBlock>(&doc.value().blocks[i]); row && row->left.starts_with("Extra long")) {
      long_row_wrapped = band->count > line_height(text_size_px(row->size));
    }
  }
  EXPECT_GE(found, 30u);
  EXPECT_TRUE(long_row_wrapped) << "the long product name did not wrap";
  EXPECT_EQ(paper.cuts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(PaperWidths, WebReceipt, ::testing::Values(58, 80));

}  // namespace
}  // namespace brenvik::print
