// One parsed built-in face: character map, advance widths and line metrics, shared read-only; and
// the rasterizer for its glyphs, one instance per thread because a rasterizer face is not
// thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brenvik::print {

struct GlyphBitmap {
  std::int32_t left = 0;    // whole dots from the pen to the bitmap's left edge
  std::int32_t bottom = 0;  // whole dots from the baseline up to the bitmap's bottom edge
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> coverage;  // width × height, rows top to bottom, 0 none .. 255 full ink
};

class FontFace {
 public:
  FontFace(const std::uint8_t* data, std::size_t size, int slot);

  std::optional<std::uint32_t> glyph_index(char32_t c) const;
  // Every character the character map holds, in ascending order.
  std::vector<char32_t> characters() const;
  // The advance width in font units, as `advance` scales it.
  std::uint16_t advance_units(std::uint32_t glyph) const { return advances_[glyph]; }
  float advance(std::uint32_t glyph, float px) const {
    return static_cast<float>(advances_[glyph]) * (px / static_cast<float>(units_per_em_));
  }
  // Kerning between two glyphs in dots at px (0 when the face has no kerning table).
  float kerning(std::uint32_t left, std::uint32_t right, float px) const;
  std::uint32_t units_per_em() const { return units_per_em_; }
  std::optional<float> ascender() const { return ascender_; }

  // Rasterizes a glyph, unhinted, at px.
  GlyphBitmap rasterize(std::uint32_t glyph, float px) const;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  int slot_;  // which per-thread rasterizer face this is
  std::unordered_map<char32_t, std::uint32_t> cmap_;
  std::vector<std::uint16_t> advances_;
  std::uint32_t units_per_em_ = 1000;
  std::optional<float> ascender_;
  bool has_kerning_ = false;
};

}  // namespace brenvik::print
