/*
 * Builds the ESC/POS byte streams for receipts and labels. receipt_stream and label_stream both
 * reset the printer first, send the canvas through escpos_raster and finish with feeds and cuts;
 * the helpers append to the buffer they are given.
 */
#include "brenvik/print_core/escpos.h"

#include <algorithm>

namespace brenvik::print {
namespace {

constexpr std::uint8_t kEsc = 0x1B, kGs = 0x1D;
constexpr std::uint32_t kBandRows = 64;

void put(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

void initialize(Bytes& out) { put(out, {kEsc, 0x40}); }
void full_cut(Bytes& out) { put(out, {kGs, 0x56, 0x41, 0x00}); }

}  // namespace

// The command holds its count in one byte, so 300 dots go out as 255 and 45.
void escpos_feed(Bytes& out, std::uint32_t dots) {
  while (dots > 0) {
    const std::uint32_t n = std::min<std::uint32_t>(dots, 255);
    put(out, {kEsc, 0x4A, static_cast<std::uint8_t>(n)});
    dots -= n;
  }
}

void escpos_raster(Bytes& out, const Canvas& canvas) {
  const std::uint32_t bpr = canvas.bytes_per_row();
  // 150 rows go out as bands of 64, 64 and 22.
  for (std::uint32_t r = 0; r < canvas.height(); r += kBandRows) {
    const std::uint32_t n = std::min(kBandRows, canvas.height() - r);
    // The width in bytes goes low byte first, then the row count, whose high byte can stay 0
    // because a band has at most 64 rows.
    put(out, {kGs, 0x76, 0x30, 0x00, static_cast<std::uint8_t>(bpr & 0xFF), static_cast<std::uint8_t>(bpr >> 8),
              static_cast<std::uint8_t>(n), 0x00});
    const auto rows = canvas.rows(r, n);
    out.insert(out.end(), rows.begin(), rows.end());
  }
}

Bytes receipt_stream(const Canvas& canvas, bool cut) {
  Bytes out;
  out.reserve(canvas.data().size() + 64);
  initialize(out);
  escpos_raster(out, canvas);
  put(out, {kEsc, 0x64, 0x04});
  if (cut) full_cut(out);
  return out;
}

// Lead reaches the next label boundary; tail is the offset plus whole labels until the minimum is
// met. With 240 rows and an offset of 10 mm (80 dots), lead is 160 and tail is 320, as 80 is below
// 96.
LabelFeeds label_feeds(std::uint32_t label_height, std::optional<std::uint16_t> offset_mm) {
  const std::uint32_t min_tail = offset_mm ? 96 : 160;
  if (label_height == 0) return {0, min_tail};  // checked labels are at least 80 rows; never divide by 0
  const std::uint32_t h = offset_mm ? (static_cast<std::uint32_t>(*offset_mm) * 8) % label_height : 0;
  std::uint32_t tail = h;
  while (tail < min_tail) tail += label_height;
  // The outer remainder turns a full label into 0 when there is no offset.
  return {(label_height - h) % label_height, tail};
}

Bytes label_stream(const Canvas& canvas, const Label& label) {
  const LabelFeeds feeds = label_feeds(static_cast<std::uint32_t>(label.height_mm) * 8, label.offset_mm);
  Bytes out;
  out.reserve(canvas.data().size() * label.copies + 64);
  initialize(out);
  if (label.lead) escpos_feed(out, feeds.lead);
  for (std::uint32_t i = 0; i < label.copies; ++i) {
    escpos_raster(out, canvas);
    if (label.cut_each) full_cut(out);
  }
  // The closing feed and cut apply only when the labels were not already cut one by one.
  if (label.tail && !label.cut_each) {
    escpos_feed(out, feeds.tail);
    put(out, {kGs, 0x56, 0x01});
  }
  return out;
}

}  // namespace brenvik::print
