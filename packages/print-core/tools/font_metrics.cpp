/*
 * Measures both built-in faces and returns the numbers as JSON. Each glyph is rasterized at the
 * four text sizes and placed with the same ascent and ink threshold as real drawing, so the
 * recorded ink rows can stand in for it. Change these together with draw_text.
 */
#include "font_metrics.h"

#include "brenvik/print_core/text.h"
#include "font_face.h"
#include "numeric.h"

namespace brenvik::print {
namespace {

constexpr std::uint8_t kInkThreshold = 96;  // as draw_text sets a dot

// The last row draw_text inks for the glyph on a line whose top is row 0, or none.
nlohmann::json ink_bottom(const FontFace& face, std::uint32_t glyph, float px) {
  const GlyphBitmap bitmap = face.rasterize(glyph, px);
  const float baseline = 0.0f + font_ascent(face, px);
  // At 23 px the baseline is 23.874; a bitmap 12 rows high with bottom 0 starts at round(11.874) =
  // 12, so its last row is 23.
  const std::int32_t top =
      round_to_i32(baseline - static_cast<float>(bitmap.height) - static_cast<float>(bitmap.bottom));
  // Searches upwards, so the first dot found is the lowest; a glyph without ink falls through to
  // null.
  for (std::uint32_t row = bitmap.height; row-- > 0;)
    for (std::uint32_t col = 0; col < bitmap.width; ++col)
      if (bitmap.coverage[static_cast<std::size_t>(row) * bitmap.width + col] >= kInkThreshold)
        return top + static_cast<std::int32_t>(row);
  return nullptr;
}

// The lists run in parallel: one index means the same character in `chars`, `advances` and each
// size's ink list.
nlohmann::json face_json(bool bold) {
  const FontFace& face = font_face(bold);
  nlohmann::json chars = nlohmann::json::array();
  nlohmann::json advances = nlohmann::json::array();
  nlohmann::json ink = nlohmann::json::object();
  const auto all = face.characters();
  for (TextSize size : {TextSize::Small, TextSize::Normal, TextSize::Large, TextSize::Huge})
    ink[std::to_string(static_cast<int>(text_size_px(size)))] = nlohmann::json::array();
  for (char32_t c : all) {
    const std::uint32_t g = *face.glyph_index(c);
    chars.push_back(static_cast<std::uint32_t>(c));
    // Kept in unscaled font units, so one list serves all sizes.
    advances.push_back(face.advance_units(g));
    for (TextSize size : {TextSize::Small, TextSize::Normal, TextSize::Large, TextSize::Huge}) {
      const float px = text_size_px(size);
      ink[std::to_string(static_cast<int>(px))].push_back(ink_bottom(face, g, px));
    }
  }
  return {{"ascender", face.ascender().value_or(0.0f)}, {"chars", chars}, {"advances", advances}, {"ink", ink}};
}

}  // namespace

nlohmann::json font_metrics_json() {
  return {{"unitsPerEm", font_face(false).units_per_em()}, {"regular", face_json(false)}, {"bold", face_json(true)}};
}

}  // namespace brenvik::print
