// The two symbologies the renderer draws itself: QR Code (through the encoder library, with segment
// modes chosen here) and Code 128 in code set B.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace brenvik::print {

struct QrMatrix {
  int version = 0;
  int size = 0;            // modules per side
  std::vector<bool> dark;  // row-major, size × size
  bool at(int row, int col) const { return dark[static_cast<std::size_t>(row) * size + col]; }
};

// Level M, smallest version, no raising of the level; nullopt when even version 40 is too small.
std::optional<QrMatrix> encode_qr(std::string_view bytes);

// Modules (true = bar) of `data` in code set B: start, data, check, stop with its final bar; no quiet
// zone. nullopt when `data` is empty or holds a byte outside 0x20..0x7E.
std::optional<std::vector<bool>> code128b_modules(std::string_view data);

}  // namespace brenvik::print
