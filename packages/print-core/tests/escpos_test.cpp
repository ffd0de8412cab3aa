/*
 * Checks the exact ESC/POS bytes sent for receipts and labels, from single raster and feed
 * commands up to whole JSON documents. Expected streams are assembled from literal command bytes
 * plus raster data. The label tests take that data from escpos_raster itself, so they cover the
 * order of commands and leave the raster format to the banding test.
 */
#include <gtest/gtest.h>

#include "brenvik/print_core/escpos.h"
#include "brenvik/print_core/render.h"
#include "test_support.h"

namespace brenvik::print {
namespace {

using B = std::vector<std::uint8_t>;

B cat(std::initializer_list<B> parts) {
  B out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Sets one dot per row along a diagonal, so no row is blank and neighbouring rows differ; swapped,
// lost or repeated rows then change the bytes.
Canvas patterned(std::uint32_t width, std::uint32_t rows) {
  Canvas c(width);
  for (std::uint32_t y = 0; y < rows; ++y) c.set_pixel(static_cast<std::int32_t>(y % width), static_cast<std::int32_t>(y));
  return c;
}

// A failed preparation is recorded as a test failure and yields an empty stream, so the caller's
// comparison still runs.
B prepare(std::string_view json) {
  auto r = prepare_print_document_blocking(json);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? r.value() : B{};
}

TEST(EscPos, ReceiptOf31Rows) {
  const Canvas c = patterned(384, 31);
  const B data(c.data().begin(), c.data().end());
  // ESC @ resets the printer, then GS v 0 announces a raster of 0x30 = 48 bytes per row and 0x1F =
  // 31 rows, both low byte first.
  const B head = {0x1B, 0x40, 0x1D, 0x76, 0x30, 0x00, 0x30, 0x00, 0x1F, 0x00};
  // After the image come ESC d 4, which feeds four lines, and GS V 65 0, which cuts. Without the
  // cut the feed remains.
  EXPECT_EQ(receipt_stream(c, true), cat({head, data, {0x1B, 0x64, 0x04, 0x1D, 0x56, 0x41, 0x00}}));
  EXPECT_EQ(receipt_stream(c, false), cat({head, data, {0x1B, 0x64, 0x04}}));
}

TEST(EscPos, EmptyReceipts) {
  EXPECT_EQ(prepare(R"({"paperMm":58,"blocks":[]})"), (B{0x1B, 0x40, 0x1B, 0x64, 0x04, 0x1D, 0x56, 0x41, 0x00}));
  // Blank space at the end is trimmed away, so this document has no rows left and sends no raster
  // command, like the one without blocks.
  EXPECT_EQ(prepare(R"({"paperMm":80,"blocks":[{"type":"space","dots":50}],"cut":false})"), (B{0x1B, 0x40, 0x1B, 0x64, 0x04}));
}

TEST(EscPos, BandsOfAtMost64Rows) {
  const struct {
    std::uint32_t width, rows;
    std::vector<std::uint8_t> bands;
  } cases[] = {{384, 130, {64, 64, 2}}, {576, 240, {64, 64, 64, 48}}, {576, 64, {64}}, {384, 1, {1}}};
  for (const auto& c : cases) {
    const Canvas canvas = patterned(c.width, c.rows);
    B out;
    escpos_raster(out, canvas);
    B expected;
    std::uint32_t row = 0;
    for (std::uint8_t n : c.bands) {
      // Each band carries its own header. With at most 64 rows the count fits the low byte, and
      // the widths used here are 48 and 72 bytes.
      expected.insert(expected.end(), {0x1D, 0x76, 0x30, 0x00, static_cast<std::uint8_t>(c.width / 8), 0x00, n, 0x00});
      const auto rows = canvas.rows(row, n);
      expected.insert(expected.end(), rows.begin(), rows.end());
      row += n;
    }
    EXPECT_EQ(out, expected) << c.width << "x" << c.rows;
  }
  B none;
  escpos_raster(none, Canvas(384));
  EXPECT_TRUE(none.empty());
}

// ESC J takes its distance in one byte, so longer feeds are split: 600 becomes 255 + 255 + 90. A
// feed of zero sends nothing.
TEST(EscPos, Feeds) {
  const struct {
    std::uint32_t dots;
    B bytes;
  } cases[] = {{0, {}}, {1, {0x1B, 0x4A, 0x01}}, {255, {0x1B, 0x4A, 0xFF}},
               {600, {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x5A}}};
  for (const auto& c : cases) {
    B out;
    escpos_feed(out, c.dots);
    EXPECT_EQ(out, c.bytes) << c.dots;
  }
}

// In this table lead plus tail is a whole number of label heights, which keeps the paper in step
// with the labels. For 240 dots and 40 mm, the offset is 320 dots: lead 160 and tail 320 make 480,
// two labels. An offset of 5 mm on an 80-dot label is 40 dots, and its tail is 40 + 80 = 120.
TEST(EscPos, LabelLeadAndTail) {
  const struct {
    std::uint32_t height;
    std::optional<std::uint16_t> offset;
    std::uint32_t lead, tail;
  } cases[] = {{240, std::nullopt, 0, 240}, {240, 15, 120, 120}, {240, 40, 160, 320}, {80, std::nullopt, 0, 160},
               {80, 5, 40, 120},           {240, 0, 0, 240},     {240, 30, 0, 240}};
  for (const auto& c : cases) {
    const LabelFeeds f = label_feeds(c.height, c.offset);
    // The 999 only marks a missing offset in the failure message.
    EXPECT_EQ(f.lead, c.lead) << c.height << " " << c.offset.value_or(999);
    EXPECT_EQ(f.tail, c.tail) << c.height << " " << c.offset.value_or(999);
  }
}

// One label is changed step by step, so each expectation depends on the settings left by those
// before it. The lead feed is sent once, ahead of the first copy, however many copies follow.
TEST(EscPos, LabelStreams) {
  const Canvas c = patterned(384, 80);  // a 10 mm label
  B raster;
  escpos_raster(raster, c);
  const B init = {0x1B, 0x40}, cut = {0x1D, 0x56, 0x41, 0x00}, partial = {0x1D, 0x56, 0x01};
  Label l;
  l.height_mm = 10;
  l.copies = 3;
  l.cut_each = true;
  l.offset_mm = 5;  // lead 40, tail 120
  // With a cut after each copy there is neither a tail feed nor a closing partial cut.
  EXPECT_EQ(label_stream(c, l), cat({init, {0x1B, 0x4A, 40}, raster, cut, raster, cut, raster, cut}));
  l.cut_each = false;
  l.copies = 2;
  // Uncut copies follow each other directly, with one tail feed and one partial cut after the
  // last.
  EXPECT_EQ(label_stream(c, l), cat({init, {0x1B, 0x4A, 40}, raster, raster, {0x1B, 0x4A, 120}, partial}));
  l.tail = false;
  // Turning the tail off removes the partial cut along with the feed.
  EXPECT_EQ(label_stream(c, l), cat({init, {0x1B, 0x4A, 40}, raster, raster}));
  l.lead = false;
  l.tail = true;
  // Dropping the lead leaves the tail at 120; it is not recalculated.
  EXPECT_EQ(label_stream(c, l), cat({init, raster, raster, {0x1B, 0x4A, 120}, partial}));
}

TEST(EscPos, LabelDocumentIgnoresCutAndHasNoLineFeed) {
  const B out = prepare(R"({"paperMm":58,"cut":true,"blocks":[],"label":{"heightMm":10}})");
  Canvas blank(384);
  // A blank label still prints at its full height of 10 mm × 8 = 80 rows, unlike a blank receipt,
  // because the paper must advance by one whole label. With no offset the tail is 160.
  blank.ensure_height(80);
  B raster;
  escpos_raster(raster, blank);
  EXPECT_EQ(out, cat({{0x1B, 0x40}, raster, {0x1B, 0x4A, 160, 0x1D, 0x56, 0x01}}));
}

// Values just outside each limit must fail, and the documents at the end show that the limits
// themselves pass. Width depends on the paper: up to 48 mm on 58 mm paper and 72 mm on 80 mm
// paper. The final table row breaks both paper and label height and expects the paper message, so
// paper is checked first.
TEST(EscPos, PreparationErrors) {
  const struct {
    const char* doc;
    const char* message;
  } cases[] = {
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":9,"copies":2}})", "The receipt could not be prepared (label 9mm \u00d7 2 copies)."},
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":151}})", "The receipt could not be prepared (label 151mm \u00d7 1 copies)."},
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":30,"copies":0}})", "The receipt could not be prepared (label 30mm \u00d7 0 copies)."},
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":30,"copies":501}})", "The receipt could not be prepared (label 30mm \u00d7 501 copies)."},
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":30,"widthMm":19}})", "The receipt could not be prepared (label 30mm \u00d7 1 copies)."},
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":30,"widthMm":49}})", "The receipt could not be prepared (label 30mm \u00d7 1 copies)."},
      {R"({"paperMm":80,"blocks":[],"label":{"heightMm":30,"widthMm":73}})", "The receipt could not be prepared (label 30mm \u00d7 1 copies)."},
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":30,"offsetMm":61}})", "The receipt could not be prepared (label 30mm \u00d7 1 copies)."},
      {R"({"paperMm":70,"blocks":[],"label":{"heightMm":30}})", "The receipt could not be prepared (paper width 70mm)."},
      {R"({"paperMm":70,"blocks":[],"label":{"heightMm":9}})", "The receipt could not be prepared (paper width 70mm)."},
  };
  for (const auto& c : cases) {
    auto r = prepare_print_document_blocking(c.doc);
    ASSERT_FALSE(r.ok()) << c.doc;
    EXPECT_EQ(r.error().code, PrinterErrorCode::InvalidDocument);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_FALSE(r.error().detail);
  }
  auto not_json = prepare_print_document_blocking("receipt please");
  ASSERT_FALSE(not_json.ok());
  // Tests only that the message starts with this prefix; the reason in the brackets is left open.
  EXPECT_EQ(not_json.error().message.rfind("The receipt could not be prepared (", 0), 0u);
  // The edges of every range pass.
  for (const char* ok : {R"({"paperMm":58,"blocks":[],"label":{"heightMm":10,"copies":500,"widthMm":48,"offsetMm":60}})",
                         R"({"paperMm":58,"blocks":[],"label":{"heightMm":150,"copies":1,"widthMm":20}})",
                         R"({"paperMm":80,"blocks":[],"label":{"heightMm":30,"widthMm":72}})"})
    EXPECT_TRUE(prepare_print_document_blocking(ok).ok()) << ok;
}

}  // namespace
}  // namespace brenvik::print
