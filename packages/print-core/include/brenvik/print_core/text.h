// Text with the built-in typeface: the two faces, pixel sizes, measuring, greedy wrapping and
// drawing one line as dots.
//
// The faces (Plus Jakarta Sans Regular and Bold, carried as constant data) are parsed once, on first
// use, and then shared read-only by every thread; they live until the process ends. Measuring uses
// the faces' own advance widths at the pixel size, unhinted, so widths and line breaks do not
// depend on the rasterizer. Every function here may be called from any thread; a canvas passed in
// belongs to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brenvik/print_core/canvas.h"
#include "brenvik/print_core/print_doc.h"

namespace brenvik::print {

class FontFace;

// 19, 23, 32, 46.
float text_size_px(TextSize size);
// ceil(1.32 × px) in single precision: 26, 31, 43, 61 for the four sizes.
std::uint32_t line_height(float px);

const FontFace& font_face(bool bold);
// The character actually set: `c` when it is a space or the face has it, else '?'.
char32_t glyph_char(char32_t c, const FontFace& face);
// The face's ascent at px (its ascender × px / units per em), or 0.8 × px without line metrics.
float font_ascent(const FontFace& face, float px);

// Width in dots: the rounded-up sum of advances (and kerning, where a face has any).
std::uint32_t text_width(std::string_view text, float px, bool bold);
// Lines in order, never empty: paragraphs at "\n", words at white space, long words broken between
// characters; a line fits when its width is at most max_width.
std::vector<std::string> wrap_text(std::string_view text, float px, bool bold, std::uint32_t max_width);
// Draws one line with its top at row y and the pen starting at column x. The canvas first grows to
// y + line height rows, so even an empty line takes its height; dots off the left, top or right
// edge are dropped.
void draw_text(Canvas& canvas, std::string_view text, float px, bool bold, std::int32_t x, std::int32_t y);

// UTF-8 to code points; bytes that are not UTF-8 become U+FFFD.
std::u32string decode_utf8(std::string_view text);

}  // namespace brenvik::print
