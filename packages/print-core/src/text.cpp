/*
 * Measures, wraps and draws single-font text. UTF-8 input is decoded to code points, each of which
 * becomes a glyph through the same fallback whether it is being measured or drawn. Wrapping
 * measures candidate lines by summing kerning and advances, and drawing moves its pen by the same
 * amounts, so the two must be changed together or lines will no longer fit the width they were
 * wrapped to.
 */
#include "brenvik/print_core/text.h"
#include "brenvik/text/utf8.h"

#include <cmath>
#include <limits>

#include "font_face.h"
#include "numeric.h"

namespace brenvik::print {
namespace {

constexpr std::uint8_t kInkThreshold = 96;  // heavier strokes than half coverage would give

// Covers the Unicode White_Space characters, no-break spaces such as U+00A0 included, so wrap_text
// may break a line at those as well.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint32_t glyph_of(char32_t c, const FontFace& face) {
  const char32_t set = glyph_char(c, face);
  if (auto g = face.glyph_index(set)) return *g;
  return 0;  // a face without '?' or space: the missing-glyph box
}

// Left-to-right float sum of advances and kerning, exactly as measuring defines it.
float advance_sum(std::u32string_view text, float px, const FontFace& face) {
  float sum = 0.0f;
  std::uint32_t previous = 0;
  bool has_previous = false;
  for (char32_t c : text) {
    const std::uint32_t g = glyph_of(c, face);
    if (has_previous) sum += face.kerning(previous, g, px);
    sum += face.advance(g, px);
    previous = g;
    has_previous = true;
  }
  return sum;
}

std::uint32_t width_of(std::u32string_view text, float px, const FontFace& face) {
  if (text.empty()) return 0;
  // Rounds up so that a fractional advance sum still counts in full: 100.2 becomes 101 dots.
  return saturating_u32(std::ceil(advance_sum(text, px, face)));
}

}  // namespace

float text_size_px(TextSize size) {
  switch (size) {
    case TextSize::Small: return 19.0f;
    case TextSize::Normal: return 23.0f;
    case TextSize::Large: return 32.0f;
    case TextSize::Huge: return 46.0f;
  }
  return 23.0f;
}

// Rounding up gives 26, 31, 43 and 61 dots for the four sizes from Small to Huge.
std::uint32_t line_height(float px) { return saturating_u32(std::ceil(1.32f * px)); }

// A space is returned even if the face has no glyph for it, so a gap never prints as a question
// mark.
char32_t glyph_char(char32_t c, const FontFace& face) {
  if (c == U' ') return c;
  if (face.glyph_index(c)) return c;
  return U'?';
}

// The face gives its ascender in font units, and px / units_per_em scales it to dots. A face
// without one is taken to rise 0.8 of the size.
float font_ascent(const FontFace& face, float px) {
  if (auto a = face.ascender()) return *a * (px / static_cast<float>(face.units_per_em()));
  return 0.8f * px;
}

// Never fails: a malformed sequence yields U+FFFD for its first byte and decoding resumes at the
// next byte. The bytes E2 82 41 give two U+FFFD and then 'A', so the good character after a broken
// sequence survives.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    // Stray continuation bytes, C0, C1 and anything above F4 match no branch and leave n at 0,
    // which marks them as malformed.
    if (b0 < 0x80) { n = 1; cp = b0; }
    else if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; cp = b0 & 0x07; }
    bool ok = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects values that have the right byte pattern but are not legal: overlong forms such as E0
    // 80 80, surrogates such as ED A0 80 (U+D800), and anything past U+10FFFF such as F4 90 80 80.
    if (ok && ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (!ok) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += cp;
    i += n;
  }
  return out;
}

std::uint32_t text_width(std::string_view text, float px, bool bold) {
  return width_of(decode_utf8(text), px, font_face(bold));
}

// Fills lines greedily, word by word, within each newline-separated paragraph. Leading, trailing
// and repeated white space is dropped, and words are joined by one space. Each paragraph emits at
// least one line, so "a\n\nb" gives three lines and empty text gives one empty line.
std::vector<std::string> wrap_text(std::string_view text, float px, bool bold, std::uint32_t max_width) {
  const FontFace& face = font_face(bold);
  const std::u32string all = decode_utf8(text);
  std::vector<std::string> lines;
  auto emit = [&](const std::u32string& line) {
    std::string utf8;
    for (char32_t c : line) text::append_utf8(utf8, c);
    lines.push_back(std::move(utf8));
  };

  std::size_t start = 0;
  while (true) {
    const std::size_t nl = all.find(U'\n', start);
    const std::u32string_view paragraph =
        std::u32string_view(all).substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
    std::u32string line;
    std::size_t i = 0;
    while (i < paragraph.size()) {
      while (i < paragraph.size() && is_white_space(paragraph[i])) ++i;
      std::size_t j = i;
      while (j < paragraph.size() && !is_white_space(paragraph[j])) ++j;
      // Only trailing white space was left, so there is no further word.
      if (j == i) break;
      const std::u32string_view word = paragraph.substr(i, j - i);
      i = j;
      std::u32string candidate = line.empty() ? std::u32string(word) : line + U' ' + std::u32string(word);
      // The whole candidate is measured again because kerning and rounding make widths of separate
      // words not simply add up.
      if (width_of(candidate, px, face) <= max_width) {
        line = std::move(candidate);
        continue;
      }
      if (!line.empty()) {
        emit(line);
        line.clear();
      }
      // The word now starts a fresh line. One that fits is copied whole; one that is too long is
      // split wherever the next character would overflow. The check for an empty line puts at
      // least one character on each line, even when max_width is narrower than a glyph.
      for (char32_t c : word) {
        std::u32string next = line + c;
        if (!line.empty() && width_of(next, px, face) > max_width) {
          emit(line);
          line.assign(1, c);
        } else {
          line = std::move(next);
        }
      }
    }
    emit(line);
    if (nl == std::u32string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Here y is the top of the line, not the baseline.
void draw_text(Canvas& canvas, std::string_view text, float px, bool bold, std::int32_t x, std::int32_t y) {
  const FontFace& face = font_face(bold);
  const float ascent = font_ascent(face, px);
  // The full line height is reserved even if nothing is inked, so empty lines take up space.
  // Adding in double avoids unsigned wrap-around when y is negative.
  canvas.ensure_height(saturating_u32(static_cast<double>(y) + line_height(px)));
  const float baseline = static_cast<float>(y) + ascent;
  float pen = static_cast<float>(x);
  std::uint32_t previous = 0;
  bool has_previous = false;
  for (char32_t c : decode_utf8(text)) {
    const std::uint32_t g = glyph_of(c, face);
    if (has_previous) pen += face.kerning(previous, g, px);
    const GlyphBitmap bitmap = face.rasterize(g, px);
    // Only the glyph position is rounded; the pen stays fractional, so rounding errors do not pile
    // up along the line.
    const std::int32_t gx = round_to_i32(pen + static_cast<float>(bitmap.left));
    // The bitmap's bottom is measured upwards from the baseline while canvas rows count downwards.
    // With baseline 20, height 10 and bottom -3, the top row is 13.
    const std::int32_t gy =
        round_to_i32(baseline - static_cast<float>(bitmap.height) - static_cast<float>(bitmap.bottom));
    for (std::uint32_t row = 0; row < bitmap.height; ++row) {
      for (std::uint32_t col = 0; col < bitmap.width; ++col) {
        if (bitmap.coverage[static_cast<std::size_t>(row) * bitmap.width + col] >= kInkThreshold)
          canvas.set_pixel(gx + static_cast<std::int32_t>(col), gy + static_cast<std::int32_t>(row));
      }
    }
    pen += face.advance(g, px);
    previous = g;
    has_previous = true;
  }
}

}  // namespace brenvik::print
