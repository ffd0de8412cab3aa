// The standard receipt (logo, rows, QR code, bar code) and a run of 50 labels, end to end from JSON
// text to bytes, against golden bytes; both are also written as PNG pictures of the paper.
#include <gtest/gtest.h>

#include <thread>

#include "brenvik/print_core/escpos.h"
#include "brenvik/print_core/render.h"
#include "test_support.h"

namespace brenvik::print {
namespace {

using namespace testing;

TEST(StandardDocuments, ReceiptMatchesGoldenBytes) {
  const std::string json = read_text_file(fixture_path("receipt.json"));
  auto bytes = prepare_print_document_blocking(json);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  EXPECT_EQ(bytes.value(), golden("receipt.escpos", bytes.value()));

  const Paper paper = paper_from_stream(bytes.value(), 384);
  save_canvas_png(paper.canvas, "receipt.png");
  // The stream is exactly the rendered canvas, fed 4 lines and cut once.
  const Canvas canvas = render_blocks(read_print_doc(json).value()).value();
  EXPECT_EQ(paper.canvas.rows(0, canvas.height()).size(), canvas.data().size());
  EXPECT_TRUE(std::equal(canvas.data().begin(), canvas.data().end(), paper.canvas.rows(0, canvas.height()).begin()));
  EXPECT_EQ(paper.cuts, std::vector<std::uint32_t>{canvas.height() + 120});
}

TEST(StandardDocuments, LabelRunMatchesGoldenBytes) {
  const std::string json = read_text_file(fixture_path("labels.json"));
  auto bytes = prepare_print_document_blocking(json);
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  const Canvas label = render_blocks(read_print_doc(json).value()).value();
  ASSERT_EQ(label.height(), 240u);
  EXPECT_EQ(label.data(), golden("label.raster", label.data()));
  save_canvas_png(label, "label.png");

  // offsetMm 2 on 240-row labels: lead 224, tail 16 + 240.
  std::vector<std::uint8_t> expected = {0x1B, 0x40, 0x1B, 0x4A, 0xE0};
  for (int i = 0; i < 50; ++i) escpos_raster(expected, label);
  expected.insert(expected.end(), {0x1B, 0x4A, 0xFF, 0x1B, 0x4A, 0x01, 0x1D, 0x56, 0x01});
  EXPECT_EQ(bytes.value(), expected);

  const Paper paper = paper_from_stream(bytes.value(), 384);
  EXPECT_EQ(paper.canvas.height(), 224u + 50 * 240 + 256);
  EXPECT_EQ(paper.cuts, std::vector<std::uint32_t>{224u + 50 * 240 + 256});
  save_canvas_png(paper.canvas, "label-run.png");
}

}  // namespace
}  // namespace brenvik::print

namespace brenvik::print {
namespace {

TEST(StandardDocuments, ConcurrentJobsGiveTheSameBytes) {
  // Jobs run on a pool of threads that share the parsed faces; each must still get the same stream.
  const std::string json = testing::read_text_file(testing::fixture_path("receipt.json"));
  const auto reference = prepare_print_document_blocking(json).value();
  std::vector<std::vector<std::uint8_t>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = prepare_print_document_blocking(json).value(); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, reference);
}

}  // namespace
}  // namespace brenvik::print
