#include <gtest/gtest.h>

#include "brenvik/print_core/render.h"
#include "brenvik/print_core/text.h"
#include "codes.h"
#include "test_support.h"

namespace brenvik::print {
namespace {

Canvas render(std::string_view json) {
  auto doc = read_print_doc(json);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
  auto canvas = render_blocks(doc.value());
  EXPECT_TRUE(canvas.ok());
  return canvas.value();
}

// Columns of row y that hold a dot.
std::vector<std::uint32_t> dots_in_row(const Canvas& c, std::uint32_t y) {
  std::vector<std::uint32_t> xs;
  for (std::uint32_t x = 0; x < c.width(); ++x)
    if (c.pixel(x, y)) xs.push_back(x);
  return xs;
}

bool row_blank(const Canvas& c, std::uint32_t y) { return dots_in_row(c, y).empty(); }

// First and last inked row and column.
struct Box {
  std::int64_t x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};
Box ink_box(const Canvas& c) {
  Box b;
  for (std::uint32_t y = 0; y < c.height(); ++y)
    for (std::uint32_t x = 0; x < c.width(); ++x)
      if (c.pixel(x, y)) {
        if (b.y0 < 0) b.y0 = y;
        b.y1 = y;
        if (b.x0 < 0 || x < b.x0) b.x0 = x;
        if (x > b.x1) b.x1 = x;
      }
  return b;
}

TEST(Render, CanvasWidthFollowsPaperAndLabelWidth) {
  EXPECT_EQ(render(R"({"paperMm":58,"blocks":[]})").width(), 384u);
  EXPECT_EQ(render(R"({"paperMm":80,"blocks":[]})").width(), 576u);
  EXPECT_EQ(render(R"({"paperMm":58,"blocks":[]})").height(), 0u);
  auto doc = read_print_doc(R"({"paperMm":70,"blocks":[]})");
  EXPECT_EQ(render_blocks(doc.value()).error().message, "The receipt could not be prepared (paper width 70mm).");
}

TEST(Render, DividerIsDashedOnTwoRowsAndAdvances14) {
  const Canvas c = render(R"({"paperMm":58,"blocks":[{"type":"divider"},{"type":"divider"}]})");
  ASSERT_EQ(c.height(), 22u);  // second divider's dashes on rows 20 and 21
  for (std::uint32_t y : {0u, 5u, 8u, 19u}) EXPECT_TRUE(row_blank(c, y)) << y;
  const auto row = dots_in_row(c, 6);
  EXPECT_EQ(row.size(), 38u * 6);
  EXPECT_EQ(row.front(), 4u);
  EXPECT_EQ(row.back(), 379u);  // the last dash, 374..379, ends before W - 4
  EXPECT_EQ(dots_in_row(c, 7), row);
  EXPECT_EQ(dots_in_row(c, 20), row);
  // 57 dashes on 80 mm paper.
  EXPECT_EQ(dots_in_row(render(R"({"paperMm":80,"blocks":[{"type":"divider"}]})"), 6).size(), 57u * 6);
}

TEST(Render, SpaceIsCappedAndTrailingWhiteIsTrimmed) {
  const Canvas c = render(R"({"paperMm":58,"blocks":[{"type":"space","dots":1000},{"type":"divider"},{"type":"space","dots":50}]})");
  EXPECT_EQ(c.height(), 408u);
  EXPECT_FALSE(row_blank(c, 406));
}

TEST(Render, TextAlignmentOffsets) {
  const std::string line = "Total 12.50";
  const std::uint32_t w = text_width(line, 23, false);
  const struct {
    const char* align;
    std::int32_t x;
  } cases[] = {{"left", 4}, {"center", 4 + static_cast<std::int32_t>((376 - w) / 2)}, {"right", 4 + static_cast<std::int32_t>(376 - w)}};
  for (const auto& c : cases) {
    Canvas expected(384);
    draw_text(expected, line, 23, false, c.x, 0);
    expected.trim_bottom();
    const Canvas actual =
        render(std::string(R"({"paperMm":58,"blocks":[{"type":"text","text":")") + line + R"(","align":")" + c.align + "\"}]}");
    EXPECT_EQ(actual.data(), expected.data()) << c.align;
  }
}

TEST(Render, StrikeBarPositionAndThickness) {
  const struct {
    const char* size;
    std::uint32_t top;
    std::uint32_t rows;
  } cases[] = {{"small", 13, 2}, {"normal", 16, 2}, {"large", 22, 3}, {"huge", 31, 4}};
  for (const auto& c : cases) {
    // An empty line still gets its bar: 2 + 0 .. 2 + 0 + 4, i.e. columns 2 to 5.
    const Canvas canvas = render(std::string(R"({"paperMm":58,"blocks":[{"type":"text","text":"","strike":true,"size":")") +
                                 c.size + "\"}]}");
    ASSERT_EQ(canvas.height(), c.top + c.rows) << c.size;
    EXPECT_TRUE(row_blank(canvas, c.top - 1));
    for (std::uint32_t r = c.top; r < c.top + c.rows; ++r)
      EXPECT_EQ(dots_in_row(canvas, r), (std::vector<std::uint32_t>{2, 3, 4, 5})) << c.size;
  }
}

TEST(Render, RowsShareALineOrSplitWhenTheRightTextIsWide) {
  // An empty left text with a short right text takes exactly one line: the divider starts at 31.
  const Canvas one = render(R"({"paperMm":58,"blocks":[{"type":"row","left":"","right":"1.00"},{"type":"divider"}]})");
  EXPECT_EQ(one.height(), 31u + 8);
  EXPECT_FALSE(row_blank(one, 37));
  // Right text wider than 250 dots: left text first, right text on the next line, flush right.
  const std::string right = "Reference 0000111122223333";
  const std::uint32_t rw = text_width(right, 23, false);
  ASSERT_GT(rw, 250u);
  ASSERT_LE(rw, 376u);
  Canvas expected(384);
  draw_text(expected, "Ref", 23, false, 4, 0);
  draw_text(expected, right, 23, false, static_cast<std::int32_t>(4 + 376 - rw), 31);
  expected.trim_bottom();
  const Canvas split = render(R"({"paperMm":58,"blocks":[{"type":"row","left":"Ref","right":")" + right + "\"}]}");
  EXPECT_EQ(split.data(), expected.data());
}

TEST(Render, QrGeometry) {
  const struct {
    int paper;
    const char* data;
    int version;
    std::uint32_t size;
  } cases[] = {
      {58, "A", 1, 147}, {58, "", 1, 147}, {58, "https://brenvik.example/r/12345", 3, 29 * 6},
      {80, "A", 1, 168}, {80, "https://brenvik.example/r/12345", 3, 29 * 7},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(encode_qr(c.data)->version, c.version) << c.data;
    const Canvas canvas = render("{\"paperMm\":" + std::to_string(c.paper) + R"(,"blocks":[{"type":"qr","data":")" +
                                 c.data + "\"}]}");
    const Box box = ink_box(canvas);
    const std::uint32_t width = c.paper == 58 ? 384 : 576;
    EXPECT_EQ(box.x0, (width - c.size) / 2) << c.data;
    EXPECT_EQ(box.x1, (width - c.size) / 2 + c.size - 1);
    EXPECT_EQ(box.y0, 0);
    EXPECT_EQ(canvas.height(), c.size);
  }
  EXPECT_EQ(render(R"({"paperMm":58,"blocks":[{"type":"qr","data":"A"}]})").height(), 147u);
  // Version 2 at 6 dots and version 4 at 5 on 58 mm paper; mixed segments keep letters-then-digits in
  // version 1.
  EXPECT_EQ(encode_qr("HELLO WORLD 1234567890")->version, 1);
  EXPECT_EQ(render(R"({"paperMm":58,"blocks":[{"type":"qr","data":"HELLO WORLD HELLO WORLD"}]})").height(), 25u * 6);
  EXPECT_EQ(render(R"({"paperMm":58,"blocks":[{"type":"qr","data":"https://brenvik.example/receipts/2026/12/13/000123456"}]})").height(),
            33u * 5);
}

TEST(Render, QrTooLongIsSkippedAndWiderThanTheCanvasIsClippedNotWrapped) {
  const std::string too_long(3000, 'x');
  EXPECT_EQ(render(R"({"paperMm":58,"blocks":[{"type":"qr","data":")" + too_long + "\"}]}").height(), 0u);
  // 600 bytes need version 19 (93 modules) at 1 dot: wider than an 80-dot content area, so the
  // symbol starts left of the canvas and its right part is dropped.
  const std::string long_data(600, 'q');
  const auto qr = encode_qr(long_data);
  ASSERT_TRUE(qr);
  const int n = qr->size;
  const Canvas c = render(R"({"paperMm":58,"blocks":[{"type":"qr","data":")" + long_data +
                          R"("}],"label":{"heightMm":20,"widthMm":20}})");
  // Placed on the label at byte (384 - 160) / 16 = 14, rows centred: (160 - n) / 2.
  const std::int64_t x0 = -((n - 160 + 1) / 2);  // floor((160 - n) / 2)
  const std::uint32_t dy = (160 - n) / 2;
  for (int r = 0; r < n; ++r)
    for (int col = 0; col < n; ++col) {
      const std::int64_t x = x0 + col;
      if (x < 0 || x >= 160) continue;
      ASSERT_EQ(c.pixel(static_cast<std::uint32_t>(14 * 8 + x), dy + r), qr->at(r, col)) << r << "," << col;
    }
}

TEST(Render, Code128SetBModules) {
  // "A1": Start B, 'A' (33), '1' (17), check (104 + 33 + 34) mod 103 = 68, stop.
  const std::string expected = "11010010000" "10100011000" "10011100110" "10000100110" "1100011101011";
  const auto m = code128b_modules("A1");
  ASSERT_TRUE(m);
  std::string got;
  for (bool b : *m) got += b ? '1' : '0';
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(code128b_modules(""));
  EXPECT_FALSE(code128b_modules("caf\xC3\xA9"));
  EXPECT_FALSE(code128b_modules("a\tb"));
}

TEST(Render, BarcodeModuleWidthHeightAndCaption) {
  const struct {
    std::string data;
    const char* extra;
    std::uint32_t module;  // 0: caption instead of bars
    std::uint32_t rows;
  } cases[] = {
      {"12345678", R"(,"showValue":false)", 3, 64},
      {"123456789", R"(,"showValue":false)", 2, 64},
      {std::string(31, '7'), R"(,"showValue":false)", 1, 64},
      {"AB", R"(,"showValue":false,"heightDots":5)", 3, 16},
      {"AB", R"(,"showValue":false,"heightDots":1000)", 3, 400},
  };
  for (const auto& c : cases) {
    const Canvas canvas = render(R"({"paperMm":58,"blocks":[{"type":"barcode","data":")" + c.data + "\"" + c.extra + "}]}");
    const std::uint32_t modules = 11 * (static_cast<std::uint32_t>(c.data.size()) + 2) + 13;
    const Box box = ink_box(canvas);
    EXPECT_EQ(canvas.height(), c.rows) << c.data;
    EXPECT_EQ(box.x0, (384 - modules * c.module) / 2) << c.data;
    EXPECT_EQ(box.x1 - box.x0 + 1, modules * c.module) << c.data;  // starts and ends with a bar
  }
  // With the value: h + 4 + 26 rows, then nothing after a trailing caption's white is trimmed.
  const Canvas with = render(R"({"paperMm":58,"blocks":[{"type":"barcode","data":"AB"},{"type":"divider"}]})");
  EXPECT_EQ(with.height(), 64u + 4 + 26 + 8);
  // 32 characters, non-ASCII or empty data print the centred caption (one 26-row line) instead.
  for (const std::string& data : {std::string(32, '7'), std::string("caf\xC3\xA9")}) {
    Canvas expected(384);
    const std::uint32_t tw = text_width(data, 19, false);
    draw_text(expected, data, 19, false, static_cast<std::int32_t>(4 + (376 - tw) / 2), 0);
    expected.trim_bottom();
    EXPECT_EQ(render(R"({"paperMm":58,"blocks":[{"type":"barcode","data":")" + data + "\"}]}").data(), expected.data());
  }
  EXPECT_EQ(render(R"({"paperMm":58,"blocks":[{"type":"barcode","data":""},{"type":"divider"}]})").height(), 26u + 8);
}

TEST(Render, LabelPlacementCentresContent) {
  // Content of exactly 100 rows: dashes on rows 6-7 and 98-99.
  const std::string blocks = R"([{"type":"divider"},{"type":"space","dots":78},{"type":"divider"}])";
  const Canvas c = render(R"({"paperMm":80,"blocks":)" + blocks + R"(,"label":{"heightMm":30,"widthMm":40}})");
  ASSERT_EQ(c.width(), 576u);
  ASSERT_EQ(c.height(), 240u);
  EXPECT_TRUE(row_blank(c, 75));
  const auto row = dots_in_row(c, 76);  // content row 6 at 70 + 6
  ASSERT_FALSE(row.empty());
  EXPECT_EQ(row.front(), 128u + 4);  // content at byte 16, dash from its x = 4
  EXPECT_FALSE(row_blank(c, 169));
  EXPECT_TRUE(row_blank(c, 170));
  // Taller content keeps its first 240 rows.
  const std::string tall = R"([{"type":"divider"},{"type":"space","dots":278},{"type":"divider"}])";
  const Canvas t = render(R"({"paperMm":80,"blocks":)" + tall + R"(,"label":{"heightMm":30}})");
  EXPECT_EQ(t.height(), 240u);
  EXPECT_FALSE(row_blank(t, 6));
  EXPECT_EQ(dots_in_row(t, 6).front(), 4u);
  // No blocks: a blank label of the full size.
  const Canvas blank = render(R"({"paperMm":58,"blocks":[],"label":{"heightMm":10}})");
  EXPECT_EQ(blank.height(), 80u);
  EXPECT_EQ(ink_box(blank).x0, -1);
}

}  // namespace
}  // namespace brenvik::print
