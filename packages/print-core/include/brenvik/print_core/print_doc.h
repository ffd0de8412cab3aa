// The print document the pages send: paper width, content blocks top to bottom, optional label run.
//
// `read_print_doc` is the strict reader of its JSON text: unknown keys are skipped at every level, a
// known key given twice, nesting deeper than 128, invalid UTF-8, a null where none is allowed, a
// number out of range or with a fraction are refused. Faults come back as `invalid_document` errors whose reason is the reader's description
// followed by " at line L column C" (lines from 1, columns counted in bytes from 1). The position is
// the last byte of a faulty value, the closing bracket of an object or array that lacks a field or
// has the wrong number of elements, the closing quote of a repeated key, the first unexpected byte of
// a syntax fault, or the last byte of a text that ends too early. The first fault in text order wins.
// Pure functions; any thread. A read document is a plain value owned by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "brenvik/print_core/result.h"

namespace brenvik::print {

enum class TextAlign { Left, Center, Right };
enum class TextSize { Small, Normal, Large, Huge };

struct TextBlock {
  std::string text;
  TextAlign align = TextAlign::Left;
  bool bold = false;
  TextSize size = TextSize::Normal;
  bool strike = false;
};
struct RowBlock {
  std::string left;
  std::string right;
  bool bold = false;
  TextSize size = TextSize::Normal;
};
struct DividerBlock {};
struct SpaceBlock {
  std::uint32_t dots = 0;
};
struct QrBlock {
  std::string data;
};
struct BarcodeBlock {
  std::string data;
  std::optional<std::uint32_t> height_dots;
  bool show_value = true;
};
struct ImageBlock {
  std::string base64;
  std::uint8_t width_pct = 50;
};

using Block = std::variant<TextBlock, RowBlock, DividerBlock, SpaceBlock, QrBlock, BarcodeBlock, ImageBlock>;

struct Label {
  std::uint16_t height_mm = 0;
  std::uint16_t copies = 1;
  bool cut_each = false;
  std::optional<std::uint16_t> width_mm;
  std::optional<std::uint16_t> offset_mm;
  bool lead = true;
  bool tail = true;
};

struct PrintDoc {
  std::uint8_t paper_mm = 0;
  std::vector<Block> blocks;
  bool cut = true;
  std::optional<Label> label;
};

// The whole text must be one document; only white space may follow it.
Result<PrintDoc> read_print_doc(std::string_view json_text);

// 58 mm gives 384 dots, 80 mm gives 576; anything else "paper width {}mm".
Result<std::uint32_t> paper_width_dots(std::uint8_t paper_mm);

}  // namespace brenvik::print
