/*
 * Gives the tests their picture input and their means of checking output. PNG files are built in
 * memory from RGBA pixels, bytes become base64 text, and canvases are saved as pictures to look
 * at. Expected bytes come from golden files, which the same call can first rewrite. The ESC/POS
 * reader runs the printing path backwards: it replays a stream command by command onto a fresh
 * canvas, so a test can compare paper and cut rows as well as raw bytes.
 */
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <png.h>

namespace brenvik::print::testing {

// `rgba` must hold width * height * 4 bytes, rows packed without gaps, since the row stride of 0
// passed below means no padding.
std::vector<std::uint8_t> png_file(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer libpng only reports the size needed; the second call fills a buffer of that
  // size and sets `size` to the length written, to which `out` is cut.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error("png size");
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error("png write");
  out.resize(size);
  return out;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One byte left over gives two characters and two padding signs: for 0x4D, v is 0x4D0000, the
  // indexes are 19 and 16, and the text is "TQ==".
  if (i + 1 == bytes.size()) {
    const std::uint32_t v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::filesystem::path save_canvas_png(const Canvas& canvas, const std::string& name) {
  const std::filesystem::path dir = PRINT_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = canvas.width();
  // PNG allows no zero height, so an empty canvas is saved as one white row.
  image.height = std::max<std::uint32_t>(canvas.height(), 1);
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.width) * image.height, 255);
  for (std::uint32_t y = 0; y < canvas.height(); ++y)
    for (std::uint32_t x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y)) grey[static_cast<std::size_t>(y) * image.width + x] = 0;
  if (!png_image_write_to_file(&image, path.c_str(), 0, grey.data(), 0, nullptr))
    throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::vector<std::uint8_t> golden(const std::string& name, const std::vector<std::uint8_t>& actual) {
  const std::filesystem::path path = std::filesystem::path(PRINT_GOLDEN_DIR) / name;
  // The variable counts as set whatever its value. The temporary stream closes at the end of its
  // statement, so the read below sees the bytes just written.
  if (std::getenv("PRINT_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(actual.data()),
                                                static_cast<std::streamsize>(actual.size()));
  }
  if (!std::filesystem::exists(path)) throw std::runtime_error("missing golden file " + path.string());
  const std::string bytes = read_text_file(path);
  return {bytes.begin(), bytes.end()};
}

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string out(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return out;
}

}  // namespace brenvik::print::testing

namespace brenvik::print::testing {

Paper paper_from_stream(const std::vector<std::uint8_t>& s, std::uint32_t width) {
  Paper paper{Canvas(width), {}};
  // The paper row reached so far. Feeds only advance it; the canvas grows when a band is drawn or
  // the stream ends.
  std::uint32_t y = 0;
  std::size_t i = 0;
  auto need = [&](std::size_t n) {
    if (i + n > s.size()) throw std::runtime_error("stream ends inside a command at " + std::to_string(i));
  };
  while (i < s.size()) {
    need(2);
    if (s[i] == 0x1B && s[i + 1] == 0x40) {
      i += 2;
    } else if (s[i] == 0x1B && s[i + 1] == 0x4A) {
      need(3);
      y += s[i + 2];
      i += 3;
    } else if (s[i] == 0x1B && s[i + 1] == 0x64) {
      need(3);
      y += 30u * s[i + 2];
      i += 3;
    } else if (s[i] == 0x1D && s[i + 1] == 0x56 && i + 3 < s.size() && s[i + 2] == 0x41 && s[i + 3] == 0x00) {
      // Records the row reached, feeds included. The length tests are part of the condition, so a
      // cut broken off at the end of the stream ends in the unknown command error.
      paper.cuts.push_back(y);
      i += 4;
    } else if (s[i] == 0x1D && s[i + 1] == 0x56 && i + 2 < s.size() && s[i + 2] == 0x01) {
      paper.cuts.push_back(y);
      i += 3;
    } else if (s[i] == 0x1D && s[i + 1] == 0x76) {
      need(8);
      if (s[i + 2] != 0x30 || s[i + 3] != 0x00) throw std::runtime_error("unexpected raster mode");
      // Both sizes come low byte first: a 384-dot band has 48 bytes per row, sent as 0x30 0x00.
      const std::uint32_t bpr = s[i + 4] | (s[i + 5] << 8);
      const std::uint32_t rows = s[i + 6] | (s[i + 7] << 8);
      // Equal widths let the band's bytes be copied straight into the canvas rows.
      if (bpr * 8 != width) throw std::runtime_error("band width differs from the paper");
      i += 8;
      need(static_cast<std::size_t>(bpr) * rows);
      paper.canvas.ensure_height(y + rows);
      auto dst = paper.canvas.mutable_rows(y, rows);
      std::copy(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(i + dst.size()), dst.begin());
      i += dst.size();
      y += rows;
    } else {
      throw std::runtime_error("unknown command at " + std::to_string(i));
    }
  }
  // Feeds after the last band count as paper too: a label run ending in feeds of 255 and 1 gains
  // 256 rows here.
  paper.canvas.ensure_height(y);
  return paper;
}

std::filesystem::path fixture_path(const std::string& name) {
  return std::filesystem::path(PRINT_GOLDEN_DIR).parent_path() / "fixtures" / name;
}

}  // namespace brenvik::print::testing
