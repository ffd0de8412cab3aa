/*
 * Parses the built-in faces into lookup tables and rasterizes their glyphs with FreeType.
 * font_face hands out one shared FontFace for each weight, whose tables are filled in the
 * constructor and only read afterwards. kerning and rasterize need a live FreeType face, so they
 * fetch one from rasterizer(), which belongs to the calling thread. Failing to open or size a face
 * aborts the process, while a failed glyph or kerning call while drawing yields an empty bitmap or
 * 0.
 */
#include "font_face.h"
#include "brenvik/print_core/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "brenvik/logging/log.h"

namespace brenvik::print {

extern const std::uint8_t font_regular_ttf[];
extern const std::size_t font_regular_ttf_size;
extern const std::uint8_t font_bold_ttf[];
extern const std::size_t font_bold_ttf_size;

namespace {

constexpr std::string_view kTarget = "brenvik_print_core::text";

// Must not return: callers go on to use the handle whose creation was just checked.
[[noreturn]] void broken_build(const char* what) {
  log::error(kTarget, std::string("print: built-in font unusable: ") + what);
  std::abort();
}

// A rasterizer face cannot be shared between threads (its glyph slot is per face), so each thread
// that draws text opens its own over the same constant bytes.
struct ThreadRasterizer {
  FT_Library library = nullptr;
  // Indexed by slot, 0 regular and 1 bold; each is opened on first use.
  std::array<FT_Face, 2> faces{nullptr, nullptr};
  // The size last set on each face; 0 makes the first request set it.
  std::array<float, 2> px{0, 0};

  ThreadRasterizer() {
    if (FT_Init_FreeType(&library) != 0) broken_build("FT_Init_FreeType");
  }
  // Faces go before the library, because FT_Done_FreeType destroys those still open and would
  // leave the handles dangling.
  ~ThreadRasterizer() {
    for (FT_Face f : faces)
      if (f) FT_Done_Face(f);
    FT_Done_FreeType(library);
  }
  // A copy would release the same handles twice.
  ThreadRasterizer(const ThreadRasterizer&) = delete;
  ThreadRasterizer& operator=(const ThreadRasterizer&) = delete;

  FT_Face face(int slot, const std::uint8_t* data, std::size_t size, float size_px) {
    auto& f = faces[static_cast<std::size_t>(slot)];
    if (!f && FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &f) != 0)
      broken_build("FT_New_Memory_Face");
    // The size is part of the face's state, so it is set again only when it differs from the last
    // request; 19 px is passed as 1216.
    if (px[static_cast<std::size_t>(slot)] != size_px) {
      // 26.6 fixed point at 72 dpi: one point is one dot.
      if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(size_px * 64.0f)), 72, 72) != 0)
        broken_build("FT_Set_Char_Size");
      px[static_cast<std::size_t>(slot)] = size_px;
    }
    return f;
  }
};

ThreadRasterizer& rasterizer() {
  // Built on a thread's first call and destroyed when that thread ends.
  thread_local ThreadRasterizer r;
  return r;
}

}  // namespace

// Uses a temporary library and face and copies out what is needed. The bytes at `data` must
// outlive the object, since each thread's rasterizer opens them again later.
FontFace::FontFace(const std::uint8_t* data, std::size_t size, int slot) : data_(data), size_(size), slot_(slot) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) broken_build("FT_Init_FreeType");
  if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &face) != 0)
    broken_build("FT_New_Memory_Face");
  // Scaling divides by this value, so 0 is replaced.
  units_per_em_ = face->units_per_EM ? face->units_per_EM : 1000;
  // Left empty when the face gives 0, which is the case font_ascent covers with 0.8 × px.
  if (face->ascender != 0) ascender_ = static_cast<float>(face->ascender);
  has_kerning_ = FT_HAS_KERNING(face);
  FT_UInt index = 0;
  FT_ULong code = FT_Get_First_Char(face, &index);
  // FreeType reports the end of the character map with glyph index 0.
  while (index != 0) {
    cmap_.emplace(static_cast<char32_t>(code), index);
    code = FT_Get_Next_Char(face, code, &index);
  }
  advances_.resize(static_cast<std::size_t>(face->num_glyphs));
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    // Unscaled loading gives advances in font units, so one table serves all pixel sizes.
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE) != 0) broken_build("FT_Load_Glyph");
    advances_[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(face->glyph->metrics.horiAdvance);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

std::optional<std::uint32_t> FontFace::glyph_index(char32_t c) const {
  auto it = cmap_.find(c);
  if (it == cmap_.end()) return std::nullopt;
  return it->second;
}

std::vector<char32_t> FontFace::characters() const {
  std::vector<char32_t> out;
  out.reserve(cmap_.size());
  for (const auto& [c, g] : cmap_) out.push_back(c);
  std::sort(out.begin(), out.end());
  return out;
}

float FontFace::kerning(std::uint32_t left, std::uint32_t right, float px) const {
  if (!has_kerning_) return 0.0f;
  FT_Face face = rasterizer().face(slot_, data_, size_, px);
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0.0f;
  // Scaled in the same way as advance(): -50 units at 1000 per em and 32 px give -1.6 dots.
  return static_cast<float>(k.x) * (px / static_cast<float>(units_per_em_));
}

GlyphBitmap FontFace::rasterize(std::uint32_t glyph, float px) const {
  FT_Face face = rasterizer().face(slot_, data_, size_, px);
  GlyphBitmap out;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0) return out;
  // The next load on this face reuses the slot, so the pixels are copied out before returning.
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  out.left = slot->bitmap_left;
  out.width = bm.width;
  out.height = bm.rows;
  // bitmap_top counts from the baseline up to the top edge. A top of 10 with 14 rows gives -4, a
  // glyph reaching below the baseline.
  out.bottom = slot->bitmap_top - static_cast<std::int32_t>(bm.rows);
  out.coverage.resize(static_cast<std::size_t>(bm.width) * bm.rows);
  // Source rows are pitch bytes apart, which can exceed the width; the copy is packed without
  // gaps.
  for (unsigned r = 0; r < bm.rows; ++r)
    for (unsigned c = 0; c < bm.width; ++c)
      out.coverage[static_cast<std::size_t>(r) * bm.width + c] = bm.buffer[static_cast<std::ptrdiff_t>(r) * bm.pitch + c];
  return out;
}

const FontFace& font_face(bool bold) {
  // Function-local statics: the first caller parses, concurrent callers wait for it.
  if (bold) {
    // The slot must differ from the regular face's, or a thread would get whichever font it opened
    // first.
    static const FontFace face(font_bold_ttf, font_bold_ttf_size, 1);
    return face;
  }
  static const FontFace face(font_regular_ttf, font_regular_ttf_size, 0);
  return face;
}

}  // namespace brenvik::print
