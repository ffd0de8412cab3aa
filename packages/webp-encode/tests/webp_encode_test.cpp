/*
 * Checks encode_rgba by decoding its output with libwebp, the base64 pair by round trips and
 * refused texts, and the encode_webp command by calling it through a command table and a fake app.
 * Most pictures come from halves, whose two flat colours survive lossy encoding well enough to be
 * compared against thresholds.
 */
#include "brenvik/webp_encode/webp_encode.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include "brenvik/ipc/testing/fake_app.h"

namespace brenvik::webp_encode {
namespace {

// Left half red, right half blue, fully opaque.
std::vector<std::uint8_t> halves(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      // Green is never set and stays 0, since the vector starts out zeroed.
      p[0] = x < w / 2 ? 220 : 10;
      p[2] = x < w / 2 ? 10 : 220;
      p[3] = 255;
    }
  return px;
}

TEST(EncodeRgba, GivesAWebPFileOfThePicturesSizeAndColours) {
  const auto px = halves(64, 48);
  auto file = encode_rgba(px, 64, 48, 0.85);
  ASSERT_TRUE(file);
  // The header checks below read the first 12 bytes: "RIFF", a four-byte length, then "WEBP".
  ASSERT_GE(file->size(), 12u);
  EXPECT_EQ(std::string(file->begin(), file->begin() + 4), "RIFF");
  EXPECT_EQ(std::string(file->begin() + 8, file->begin() + 12), "WEBP");
  int w = 0, h = 0;
  // The decoded buffer is allocated by libwebp and has to be released with WebPFree.
  std::uint8_t* back = WebPDecodeRGBA(file->data(), file->size(), &w, &h);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // Lossy, but each half keeps its colour.
  EXPECT_GT(back[(10 * 64 + 5) * 4], 180);
  // Row 10, column 60 lies in the right half, and + 2 picks its blue byte; the check before it
  // reads the red byte at column 5.
  EXPECT_GT(back[(10 * 64 + 60) * 4 + 2], 180);
  WebPFree(back);
  // A lower quality gives a smaller file of the same picture.
  const auto noisy = [] {
    std::vector<std::uint8_t> p(128 * 128 * 4);
    // Scattered but repeatable values give the encoder detail to discard at low quality, which
    // flat colours would not. Every fourth byte is alpha and stays opaque.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    return p;
  }();
  EXPECT_LT(encode_rgba(noisy, 128, 128, 0.2)->size(), encode_rgba(noisy, 128, 128, 0.95)->size());
}

TEST(EncodeRgba, RefusesPixelsThatDoNotMatchOrPicturesTooLarge) {
  const auto px = halves(8, 8);
  // 8 × 8 × 4 is 256 bytes, so this passes 255: a single missing byte is enough for a refusal.
  EXPECT_FALSE(encode_rgba(std::span(px).first(px.size() - 1), 8, 8, 0.8));
  EXPECT_FALSE(encode_rgba(px, 0, 8, 0.8));
  EXPECT_FALSE(encode_rgba(px, kMaxSide + 1, 1, 0.8));
}

TEST(Base64, RoundTripsEveryTailLengthAndRefusesBadText) {
  // Lengths 0 to 6 cover empty input and each remainder modulo 3; the largest byte is 250 + 5 =
  // 255, so none wraps.
  for (std::size_t n = 0; n < 7; ++n) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(250 + i));
    const auto text = base64_encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64_decode(text), bytes) << text;
  }
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");
  // "TWF=" and "TR==" have a valid shape but carry set bits under the padding; "TWE=TWE=" pads a
  // group that is not the last.
  for (const char* bad : {"TWE", "T=WE", "TW=E", "TWE=TWE=", "TW!=", "====", "TWF=", "TR=="}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(EncodeWebpCommand, AnswersBase64WebPAndRejectsMismatchedPixels) {
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_webp_commands(table);
  const auto px = halves(16, 16);
  auto ok = app->call(table, "encode_webp", {{"width", 16}, {"height", 16}, {"quality", 0.85}, {"rgba", base64_encode(px)}});
  ASSERT_TRUE(ok.ok) << ok.value.dump();
  auto file = base64_decode(ok.value.get<std::string>());
  ASSERT_TRUE(file);
  int w = 0, h = 0;
  ASSERT_TRUE(WebPGetInfo(file->data(), file->size(), &w, &h));
  // Compares both sides at once: 16 * 100 + 16 is 1616.
  EXPECT_EQ(w * 100 + h, 1616);

  // 16 × 17 needs 1088 bytes and the text holds 1024. The size is within the limits, so the
  // refusal comes from the check after decoding.
  auto short_px = app->call(table, "encode_webp", {{"width", 16}, {"height", 17}, {"quality", 0.85}, {"rgba", base64_encode(px)}});
  EXPECT_FALSE(short_px.ok);
  EXPECT_EQ(short_px.value, "pixels do not match the picture's size");
  // The pixels are empty as well, so getting this text shows that the size limit is checked before
  // the pixels.
  auto huge = app->call(table, "encode_webp", {{"width", 9000}, {"height", 1}, {"quality", 0.85}, {"rgba", ""}});
  EXPECT_EQ(huge.value, "picture too large to encode");
}

}  // namespace
}  // namespace brenvik::webp_encode
