/*
 * Turns a byte offset into the line and column that end a refusal's message.
 */
#include "brenvik/json/error.h"

namespace brenvik::json {

std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  if (offset != npos) {
    // The byte at the offset is counted too, so a fault on a newline reads as column 0 of the next
    // line.
    for (std::size_t i = 0; i <= offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

ParseError::ParseError(std::string reason, std::size_t offset, std::string_view text)
    : std::runtime_error(reason + position_text(text, offset)), reason_(std::move(reason)), offset_(offset) {}

}  // namespace brenvik::json
