// The reader's one refusal type and the position convention every reader of outside JSON shares.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brenvik::json {

// " at line L column C" for byte `offset` of `text`: lines from 1, columns count bytes from 1 up to
// and including the offset. npos gives line 1 column 0 (an empty text).
std::string position_text(std::string_view text, std::size_t offset);

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

// what() is the reason followed by its position, e.g. "duplicate field `kind` at line 1 column 27".
class ParseError : public std::runtime_error {
 public:
  ParseError(std::string reason, std::size_t offset, std::string_view text);

  const std::string& reason() const { return reason_; }
  // The byte the fault is reported at (npos: none).
  std::size_t offset() const { return offset_; }

 private:
  std::string reason_;
  std::size_t offset_;
};

}  // namespace brenvik::json
