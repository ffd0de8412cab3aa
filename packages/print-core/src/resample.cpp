// Separable resampling with a triangle (linear) kernel widened by the scale factor when shrinking,
// so that every source pixel contributes; weights are normalised per output pixel.
#include <algorithm>
#include <cmath>

#include "picture.h"

namespace brenvik::print {
namespace {

// Weights for one output pixel over a contiguous run of source pixels: weights[k] belongs to
// source index left + k.
struct Taps {
  std::size_t left;
  std::vector<float> weights;
};

// Works along one axis, so resample calls it once for rows and once for columns. Shrinking 4
// pixels to 2 gives ratio 2; output 0 has centre 1 and covers sources 0 to 2 with raw weights
// 0.75, 0.75 and 0.25, which divided by their sum 1.75 become about 0.43, 0.43 and 0.14.
std::vector<Taps> filter_taps(std::uint32_t in, std::uint32_t out) {
  std::vector<Taps> taps(out);
  const float ratio = static_cast<float>(in) / static_cast<float>(out);
  // When enlarging, the kernel stays one source pixel wide on either side, which makes this plain
  // linear interpolation.
  const float sratio = std::max(ratio, 1.0f);
  const float support = sratio;  // the triangle kernel reaches 1 unit either side
  for (std::uint32_t o = 0; o < out; ++o) {
    float center = (static_cast<float>(o) + 0.5f) * ratio;
    const auto left = static_cast<std::int64_t>(std::clamp(std::floor(center - support), 0.0f, static_cast<float>(in - 1)));
    // The lower bound left + 1 leaves at least one source pixel in the run, and the upper bound
    // stops it at the image edge.
    const auto right = static_cast<std::int64_t>(
        std::clamp(std::ceil(center + support), static_cast<float>(left + 1), static_cast<float>(in)));
    // Moves from edge coordinates, where pixel i spans i to i + 1, to index coordinates, where its
    // centre is i itself.
    center -= 0.5f;
    Taps& t = taps[o];
    t.left = static_cast<std::size_t>(left);
    float sum = 0;
    for (std::int64_t i = left; i < right; ++i) {
      const float w = std::max(0.0f, 1.0f - std::fabs((static_cast<float>(i) - center) / sratio));
      t.weights.push_back(w);
      sum += w;
    }
    // Runs cut short at an edge sum to less than full runs; dividing by the sum keeps the borders
    // from darkening.
    if (sum > 0)
      for (float& w : t.weights) w /= sum;
  }
  return taps;
}

}  // namespace

RgbaImage resample(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == width && image.height == height) return image;
  const std::uint32_t in_w = image.width, in_h = image.height;
  // Vertical pass: in_w × height, kept in floats.
  const auto vtaps = filter_taps(in_h, height);
  // The vector starts at zero, which the += accumulation below depends on. Keeping floats here
  // means rounding happens once, after the second pass.
  std::vector<float> mid(static_cast<std::size_t>(in_w) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& t = vtaps[y];
    float* dst = mid.data() + static_cast<std::size_t>(y) * in_w * 4;
    for (std::size_t k = 0; k < t.weights.size(); ++k) {
      const float w = t.weights[k];
      const std::uint8_t* src = image.pixels.data() + (t.left + k) * in_w * 4;
      for (std::size_t i = 0; i < static_cast<std::size_t>(in_w) * 4; ++i) dst[i] += w * src[i];
    }
  }
  // Horizontal pass to the final size, rounded and clamped to bytes.
  const auto htaps = filter_taps(in_w, width);
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* row = mid.data() + static_cast<std::size_t>(y) * in_w * 4;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& t = htaps[x];
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const float* p = row + (t.left + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
      }
      // Weights are non-negative and sum to about 1, so the clamp only has to catch small float
      // drift before the cast to a byte.
      for (int c = 0; c < 4; ++c)
        dst[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::round(acc[c]), 0.0f, 255.0f));
    }
  }
  return out;
}

}  // namespace brenvik::print
