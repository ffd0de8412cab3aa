/*
 * Pins down how the one-bit canvas stores dots and when it grows. Rows are packed eight dots to a
 * byte with the leftmost dot in the highest bit, and the height follows what is drawn until it is
 * trimmed.
 */
#include <gtest/gtest.h>

#include "brenvik/print_core/canvas.h"

namespace brenvik::print {
namespace {

TEST(Canvas, NewCanvasIsEmpty) {
  Canvas c(384);
  EXPECT_EQ(c.height(), 0u);
  EXPECT_TRUE(c.data().empty());
}

// A 384-dot row takes 48 bytes, so dot 383 is the lowest bit of byte 47.
TEST(Canvas, SetPixelGrowsOneRowPastTheDotAndUsesMsbFirst) {
  Canvas c(384);
  c.set_pixel(0, 0);
  EXPECT_EQ(c.height(), 1u);
  ASSERT_EQ(c.data().size(), 48u);
  EXPECT_EQ(c.data()[0], 0x80);
  c.set_pixel(383, 0);
  EXPECT_EQ(c.data()[47], 0x01);
}

TEST(Canvas, DotsOffTheLeftTopOrRightAreDroppedWithoutGrowing) {
  Canvas c(384);
  c.set_pixel(384, 0);
  c.set_pixel(-1, 0);
  c.set_pixel(0, -1);
  // Lies wholly right of the canvas; growing before clipping would leave 15 blank rows.
  c.fill_rect(384, 5, 10, 10);
  EXPECT_EQ(c.height(), 0u);
  EXPECT_TRUE(c.data().empty());
}

TEST(Canvas, DrawingBelowTheBottomGrowsWithWhiteRows) {
  Canvas c(384);
  c.ensure_height(10);
  c.set_pixel(5, 99);
  EXPECT_EQ(c.height(), 100u);
  for (std::size_t i = 10 * 48; i < 99 * 48; ++i) ASSERT_EQ(c.data()[i], 0) << i;
  // Column 5 is 0x80 shifted right by 5, which is 0x04.
  EXPECT_EQ(c.data()[99 * 48], 0x04);
}

TEST(Canvas, EmptyRectanglesAndSmallerHeightsChangeNothing) {
  Canvas c(384);
  c.ensure_height(4);
  // Starts below the current 4 rows, so a zero or negative size that still grew the canvas would
  // show in the height.
  c.fill_rect(0, 10, 0, 5);
  c.fill_rect(0, 10, 5, 0);
  c.fill_rect(0, 10, -3, 5);
  c.ensure_height(2);
  EXPECT_EQ(c.height(), 4u);
  EXPECT_EQ(c.data(), std::vector<std::uint8_t>(4 * 48, 0));
}

TEST(Canvas, FillRectClipsAtTheEdgesLikeSinglePixels) {
  Canvas c(16);
  c.fill_rect(-3, -2, 6, 4);  // rows -2..1, columns -3..2
  ASSERT_EQ(c.height(), 2u);
  // Columns 0 to 2 of both visible rows remain, and three leading bits make 0xE0.
  EXPECT_EQ(c.data(), (std::vector<std::uint8_t>{0xE0, 0x00, 0xE0, 0x00}));
  c.fill_rect(14, 0, 5, 1);
  EXPECT_EQ(c.data()[1], 0x03);
}

TEST(Canvas, TrimBottomKeepsBlankRowsAboveTheLastDot) {
  Canvas c(384);
  c.ensure_height(10);
  c.set_pixel(7, 2);
  c.trim_bottom();
  EXPECT_EQ(c.height(), 3u);
  EXPECT_EQ(c.data().size(), 3u * 48);
  Canvas blank(384);
  blank.ensure_height(5);
  blank.trim_bottom();
  EXPECT_EQ(blank.height(), 0u);
  EXPECT_TRUE(blank.data().empty());
}

}  // namespace
}  // namespace brenvik::print
