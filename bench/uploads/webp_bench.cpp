// A product photo's WebP encoding in the core (1280 × 960, quality 0.85, the size and quality the
// product page prepares) against what carrying its pixels from the page costs in the same run: the
// base64 text of the RGBA decoded again. Reports the median and p95 of each and their ratios (above 1:
// encoding costs more than the carrying).
//
//   build/bench/uploads/webp_bench [runs]      (default 30)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brenvik/webp_encode/webp_encode.h"

namespace {

using Clock = std::chrono::steady_clock;
using brenvik::webp_encode::base64_decode;
using brenvik::webp_encode::base64_encode;
using brenvik::webp_encode::encode_rgba;

constexpr std::uint32_t kWidth = 1280, kHeight = 960;

// A photo-like picture: smooth gradients with fine texture, so the encoder has real work.
std::vector<std::uint8_t> photo() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      auto* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = static_cast<std::uint8_t>((x * 255 / kWidth + (noise >> 28)) & 255);
      p[1] = static_cast<std::uint8_t>((y * 255 / kHeight + (noise >> 27)) & 255);
      p[2] = static_cast<std::uint8_t>(((x + y) / 10 + (noise >> 29)) & 255);
      p[3] = 255;
    }
  return px;
}

struct Figures {
  double median_ms, p95_ms;
};

template <class F>
Figures measure(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))]; };
  return {at(0.5), at(0.95)};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
  const auto px = photo();
  const std::string text = base64_encode(px);
  std::size_t file_bytes = 0;
  const Figures carry = measure(runs, [&] {
    auto back = base64_decode(text);
    if (!back || back->size() != px.size()) std::abort();
  });
  const Figures encode = measure(runs, [&] {
    auto file = encode_rgba(px, kWidth, kHeight, 0.85);
    if (!file) std::abort();
    file_bytes = file->size();
  });
  std::printf("runs %d, picture %ux%u, WebP %zu bytes\n", runs, kWidth, kHeight, file_bytes);
  std::printf("carry (base64 of RGBA decoded)  median %8.2f ms  p95 %8.2f ms\n", carry.median_ms, carry.p95_ms);
  std::printf("encode WebP q0.85               median %8.2f ms  p95 %8.2f ms\n", encode.median_ms, encode.p95_ms);
  std::printf("ratio encode / carry            median %8.2f     p95 %8.2f\n", encode.median_ms / carry.median_ms, encode.p95_ms / carry.p95_ms);
  return 0;
}
