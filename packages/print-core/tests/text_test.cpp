#include <gtest/gtest.h>

#include "brenvik/print_core/text.h"
#include "test_support.h"

namespace brenvik::print {
namespace {

using Lines = std::vector<std::string>;

TEST(Text, SizesAndLineHeights) {
  const std::pair<TextSize, std::pair<float, std::uint32_t>> table[] = {
      {TextSize::Small, {19, 26}}, {TextSize::Normal, {23, 31}}, {TextSize::Large, {32, 43}}, {TextSize::Huge, {46, 61}}};
  for (const auto& [size, expected] : table) {
    EXPECT_EQ(text_size_px(size), expected.first);
    EXPECT_EQ(line_height(text_size_px(size)), expected.second);
  }
  EXPECT_EQ(line_height(-5.0f), 0u);
}

TEST(Text, FacesHaveTheExpectedMetrics) {
  for (bool bold : {false, true}) {
    EXPECT_NEAR(font_ascent(font_face(bold), 23.0f), 1.038f * 23.0f, 1e-4);
    EXPECT_EQ(glyph_char(U'A', font_face(bold)), U'A');
    EXPECT_EQ(glyph_char(U'\u00e9', font_face(bold)), U'\u00e9');
    EXPECT_EQ(glyph_char(U'\u20ac', font_face(bold)), U'\u20ac');
    EXPECT_EQ(glyph_char(U'\t', font_face(bold)), U'?');
    EXPECT_EQ(glyph_char(U'\u0416', font_face(bold)), U'?');  // Cyrillic
    EXPECT_EQ(glyph_char(U'\u4e2d', font_face(bold)), U'?');  // CJK
    EXPECT_EQ(glyph_char(U' ', font_face(bold)), U' ');
  }
}

TEST(Text, WidthsAreRoundedUpSumsOfAdvances) {
  // Advances at 1000 units per em: widths are whole-dot ceilings of px × units / 1000.
  EXPECT_EQ(text_width("", 23, false), 0u);
  EXPECT_EQ(text_width("", 46, true), 0u);
  const std::uint32_t one = text_width("0", 23, false);
  EXPECT_GT(one, 0u);
  EXPECT_LE(text_width("00", 23, false), 2 * one);
  EXPECT_GT(text_width("W", 23, true), text_width("W", 23, false));
  // Characters the face lacks measure exactly as "?".
  EXPECT_EQ(text_width("a\u0416b", 23, false), text_width("a?b", 23, false));
  EXPECT_EQ(text_width("\xF0\x9F\x98\x80", 19, true), text_width("?", 19, true));
  EXPECT_EQ(text_width("a\tb", 23, false), text_width("a?b", 23, false));
}

TEST(Text, WrapKeepsParagraphsAndCollapsesWhiteSpace) {
  EXPECT_EQ(wrap_text("", 23, false, 376), Lines{""});
  EXPECT_EQ(wrap_text("Tea\n", 23, false, 376), (Lines{"Tea", ""}));
  EXPECT_EQ(wrap_text(" \t Tea \t\u00a0 cake\t ", 23, false, 376), Lines{"Tea cake"});
  EXPECT_EQ(wrap_text("a\n\nb", 23, false, 376), (Lines{"a", "", "b"}));
  EXPECT_EQ(wrap_text("a\r\nb", 23, false, 376), (Lines{"a", "b"}));  // CR is white space, not a break
}

TEST(Text, WrapMovesWholeWordsAndBreaksLongOnes) {
  const std::uint32_t w_ab = text_width("ab cd", 23, false);
  // Exactly fitting lines fit.
  EXPECT_EQ(wrap_text("ab cd", 23, false, w_ab), Lines{"ab cd"});
  EXPECT_EQ(wrap_text("ab cd", 23, false, w_ab - 1), (Lines{"ab", "cd"}));
  // A word wider than the line is cut after the last character that fits.
  const std::uint32_t w3 = text_width("abc", 23, false);
  EXPECT_EQ(wrap_text("x abcdefg", 23, false, w3), (Lines{"x", "abc", "def", "g"}));
  // A single character wider than the limit stands alone.
  EXPECT_EQ(wrap_text("WW", 23, false, 3), (Lines{"W", "W"}));
}

TEST(Text, EmptyLineTakesItsFullHeight) {
  Canvas c(384);
  draw_text(c, "", 23, false, 0, 0);
  EXPECT_EQ(c.height(), 31u);
  c.trim_bottom();
  EXPECT_EQ(c.height(), 0u);
}

TEST(Text, MissingGlyphsDrawAsQuestionMarksAndLongLinesClip) {
  Canvas a(384), b(384);
  draw_text(a, "\u0416\t", 23, false, 4, 0);
  draw_text(b, "??", 23, false, 4, 0);
  EXPECT_EQ(a.data(), b.data());
  Canvas wide(64);
  draw_text(wide, "WWWWWWWWWWWWWWWWWWWW", 46, true, 4, 0);
  EXPECT_EQ(wide.height(), 61u);
}

TEST(Text, GlyphsSitOnTheBaseline) {
  // "x" has no descender: its ink ends at the baseline row, round(ascent) rows below the top.
  Canvas c(64);
  draw_text(c, "x", 23, false, 4, 10);
  std::int32_t last_ink = -1, first_ink = -1;
  for (std::uint32_t y = 0; y < c.height(); ++y)
    for (std::uint32_t x = 0; x < 64; ++x)
      if (c.pixel(x, y)) {
        if (first_ink < 0) first_ink = static_cast<std::int32_t>(y);
        last_ink = static_cast<std::int32_t>(y);
      }
  EXPECT_EQ(last_ink, 10 + 23);  // baseline at 10 + 23.874: the last covered row is 33
  EXPECT_GT(first_ink, 10 + 8);  // x-height well below the ascender
}

}  // namespace
}  // namespace brenvik::print
