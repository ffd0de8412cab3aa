/*
 * Follows a picture from base64 text to dots on the canvas, end to end through read_print_doc and
 * render_blocks and stage by stage through decode_base64 and decode_picture. The pictures are
 * encoded in memory from RGBA bytes. Layout is measured by the ink itself or, where nothing
 * prints, by how far down a following divider lands. Rendered cases use 58 mm paper, which is 384
 * dots wide.
 */
#include <gtest/gtest.h>

#include <turbojpeg.h>
#include <webp/encode.h>

#include "brenvik/print_core/render.h"
#include "picture.h"
#include "test_support.h"

namespace brenvik::print {
namespace {

using testing::base64;
using testing::png_file;

std::vector<std::uint8_t> solid(std::uint32_t w, std::uint32_t h, std::uint8_t grey, std::uint8_t alpha = 255) {
  std::vector<std::uint8_t> px;
  for (std::uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {grey, grey, grey, alpha});
  return px;
}

// Both strings go into the JSON unescaped. extra lands right after the closing quote of the base64
// value, so it has to begin with a comma, and a backslash in b64 acts as a JSON escape.
Canvas render_image(const std::string& b64, const std::string& extra = "", bool divider_after = false) {
  std::string json = R"({"paperMm":58,"blocks":[{"type":"image","base64":")" + b64 + "\"" + extra + "}";
  if (divider_after) json += R"(,{"type":"divider"})";
  json += "]}";
  auto doc = read_print_doc(json);
  EXPECT_TRUE(doc.ok());
  return render_blocks(doc.value()).value();
}

// Rows and columns that hold any dot.
std::pair<std::uint32_t, std::uint32_t> ink_size(const Canvas& c) {
  // With no ink, x1 stays below x0 and the result is {0, 0}. Rows are counted from the top of the
  // canvas down to the last inked row, not from the first inked one.
  std::uint32_t x0 = c.width(), x1 = 0, rows = 0;
  for (std::uint32_t y = 0; y < c.height(); ++y)
    for (std::uint32_t x = 0; x < c.width(); ++x)
      if (c.pixel(x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        rows = y + 1;
      }
  return {x1 >= x0 ? x1 - x0 + 1 : 0, rows};
}

TEST(Image, UnscaledPictureIsDitheredExactly) {
  // 38 × 6 at widthPct 10 of 384 dots (38 dots): drawn at its own size. A grey ramp; row 4 is
  // half transparent, row 5 fully transparent (white).
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 38; ++x) {
      // Runs from 0 (black) at x = 0 to 255 (white) at x = 37.
      const auto g = static_cast<std::uint8_t>(std::lround(x * 255.0 / 37));
      px.insert(px.end(), {g, g, g, static_cast<std::uint8_t>(y < 4 ? 255 : y == 4 ? 128 : 0)});
    }
  const Canvas c = render_image(base64(png_file(38, 6, px)), R"(,"widthPct":10)");
  const char* expected[] = {
      "############.##.#.#.#.#..#............",
      "#######.#.#.##.##.#.#..#...#.#........",
      "#####.######.##.#.#.#.#.#.#....#......",
      "########.#.##.#.#.#.#..#....#.....#...",
      ".#...#..#.#..#...#.......#............",
  };
  ASSERT_EQ(c.height(), 5u);  // the white last row and the 6 rows after the picture are trimmed
  for (std::uint32_t y = 0; y < 5; ++y) {
    std::string row;
    // The picture is centred: (384 - 38) / 2 = 173, so it covers columns 173 to 210.
    for (std::uint32_t x = 173; x < 173 + 38; ++x) row += c.pixel(x, y) ? '#' : '.';
    EXPECT_EQ(row, expected[y]) << y;
    for (std::uint32_t x = 0; x < 384; ++x) {
      if (x < 173 || x >= 211) {
        ASSERT_FALSE(c.pixel(x, y));
      }
    }
  }
}

TEST(Image, ScaledSizes) {
  // 10 % of 384 is 38 dots, and 50 * 38 / 100 gives 19 rows. The 400 x 1 picture scales to 0.96
  // rows and must still print one.
  const struct {
    std::uint32_t w, h;
    const char* extra;
    std::uint32_t dots_w, dots_h;
  } cases[] = {
      {10, 10, R"(,"widthPct":100)", 40, 40},   // never enlarged more than four times
      {100, 50, R"(,"widthPct":0)", 38, 19},    // at least 10 %
      {100, 50, "", 192, 96},                   // 50 % by default
      {100, 10000, R"(,"widthPct":100)", 384, 1200},  // squeezed to 1200 rows, not narrowed
      {400, 1, R"(,"widthPct":100)", 384, 1},
  };
  for (const auto& c : cases) {
    const Canvas canvas = render_image(base64(png_file(c.w, c.h, solid(c.w, c.h, 0))), c.extra);
    EXPECT_EQ(ink_size(canvas), std::make_pair(c.dots_w, c.dots_h)) << c.w << "x" << c.h << c.extra;
  }
}

TEST(Image, TransparentPictureAdvancesAndUnreadableOnesAreSkipped) {
  // Nothing printed, but the cursor moves th + 6: the divider's dashes land on rows 46 + 6.
  const Canvas clear = render_image(base64(png_file(10, 10, solid(10, 10, 0, 0))), R"(,"widthPct":100)", true);
  EXPECT_EQ(clear.height(), 46u + 8);
  const std::string good = base64(png_file(4, 4, solid(4, 4, 0)));
  // In order: a data URL prefix, a length that is no multiple of four, characters outside the
  // alphabet, valid base64 that holds no picture, and empty text.
  for (const std::string& bad : {"data:image/png;base64," + good, good.substr(1), std::string("!!!!"),
                                base64({1, 2, 3, 4, 5, 6}), std::string("")}) {
    // 8 rows is the divider alone, with dashes on rows 6 and 7, so a skipped picture adds no space
    // either.
    EXPECT_EQ(render_image(bad, "", true).height(), 8u) << bad.substr(0, 30);
  }
  // White space around the text is ignored.
  EXPECT_EQ(render_image(" \\n" + good + "\\t ", "", true).height(), 16u + 6 + 8);
}

TEST(Image, JpegAndWebpDecodeLikePng) {
  const auto px = solid(8, 4, 0);
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < px.size(); i += 4) rgb.insert(rgb.end(), {px[i], px[i + 1], px[i + 2]});
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  ASSERT_EQ(tjCompress2(tj, rgb.data(), 8, 0, 4, TJPF_RGB, &jpeg, &jpeg_size, TJSAMP_444, 95, 0), 0);
  // Copied out first, because tjFree releases the buffer that tjCompress2 allocated.
  const std::vector<std::uint8_t> jpeg_bytes(jpeg, jpeg + jpeg_size);
  tjFree(jpeg);
  tjDestroy(tj);
  std::uint8_t* webp = nullptr;
  const std::size_t webp_size = WebPEncodeLosslessRGBA(px.data(), 8, 4, 32, &webp);
  ASSERT_GT(webp_size, 0u);
  const std::vector<std::uint8_t> webp_bytes(webp, webp + webp_size);
  WebPFree(webp);

  const auto from_png = decode_picture(png_file(8, 4, px));
  const auto from_jpeg = decode_picture(jpeg_bytes);
  const auto from_webp = decode_picture(webp_bytes);
  ASSERT_TRUE(from_png && from_jpeg && from_webp);
  EXPECT_EQ(from_webp->pixels, from_png->pixels);
  EXPECT_EQ(from_jpeg->width, 8u);
  EXPECT_EQ(from_jpeg->height, 4u);
  // JPEG is lossy, so black may come back slightly off, while the lossless WebP has to match
  // exactly.
  for (std::size_t i = 0; i < from_jpeg->pixels.size(); i += 4) EXPECT_LT(from_jpeg->pixels[i], 8);
}

TEST(Image, SizeIsBoundedFromTheHeader) {
  // Tiny files that would decode to a very wide picture are refused before decoding.
  EXPECT_TRUE(decode_picture(png_file(kMaxPictureSide, 1, solid(kMaxPictureSide, 1, 255))));
  EXPECT_FALSE(decode_picture(png_file(kMaxPictureSide + 1, 1, solid(kMaxPictureSide + 1, 1, 255))));
}

TEST(Image, Base64IsStrict) {
  EXPECT_EQ(decode_base64("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
  EXPECT_EQ(decode_base64("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
  EXPECT_EQ(decode_base64("\u3000TQ==\n"), (std::vector<std::uint8_t>{'M'}));
  // Covers missing padding, padding in the wrong place, inner white space and text after the
  // padding. TR== fails because R (17, binary 010001) leaves a non-zero bit beyond the single
  // byte; the Q (16) in TQ== leaves none.
  for (const char* bad : {"TWE", "TQ", "T===", "TW=u", "TWF u", "TWE=TWE=", "TR=="}) EXPECT_FALSE(decode_base64(bad)) << bad;
}

}  // namespace
}  // namespace brenvik::print
