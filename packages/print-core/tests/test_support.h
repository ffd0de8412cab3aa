// Helpers shared by the print tests: picture fixtures, canvas dumps and golden files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "brenvik/print_core/canvas.h"

namespace brenvik::print::testing {

// An 8-bit RGBA PNG file in memory.
std::vector<std::uint8_t> png_file(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba);
std::string base64(const std::vector<std::uint8_t>& bytes);

// Writes the canvas as a black-on-white PNG under the tests' output folder; returns its path.
std::filesystem::path save_canvas_png(const Canvas& canvas, const std::string& name);

// The bytes of a golden file; when PRINT_UPDATE_GOLDEN is set, writes `actual` there first.
std::vector<std::uint8_t> golden(const std::string& name, const std::vector<std::uint8_t>& actual);

std::string read_text_file(const std::filesystem::path& path);

}  // namespace brenvik::print::testing

namespace brenvik::print::testing {

// What a printer would put on paper from an ESC/POS stream: raster bands stacked, ESC J feeds as
// white rows, ESC d n as n lines of 30 rows. Cut positions are returned as row numbers. Throws on
// any command the print jobs never send.
struct Paper {
  Canvas canvas;
  std::vector<std::uint32_t> cuts;
};
Paper paper_from_stream(const std::vector<std::uint8_t>& stream, std::uint32_t width);

std::filesystem::path fixture_path(const std::string& name);

}  // namespace brenvik::print::testing
