// A JSON value kept with the byte offsets the strict readers need: every member of an object in
// text order (repeated keys included, so that readers can refuse a known key given twice) and the
// offset of each value's last byte, for " at line L column C" in error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "brenvik/json/cursor.h"

namespace brenvik::print::json {

// A fault found while reading; `offset` is the byte it is reported at (npos: no position).
struct ReadError {
  std::string what;
  std::size_t offset;
};

struct Node {
  enum class Kind { Null, Bool, UInt, Int, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t uint = 0;  // UInt
  std::int64_t sint = 0;   // Int (always negative)
  double real = 0;         // Float
  std::string text;        // String
  std::vector<Node> items;       // Array elements, or Object member values in order
  std::vector<std::string> keys;  // Object: keys[i] names items[i]
  std::vector<std::size_t> key_ends;
  std::size_t end = 0;  // offset of the value's last byte
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

// How the readers' error texts describe a value: "null", "boolean `true`", "integer `5`", "map", ...
std::string unexpected(const Node& node);

// Reads JSON text one value at a time, on the shared strict cursor (repeated keys, nesting past 128,
// invalid UTF-8 and overflowing numbers are refused). Every fault is thrown as ReadError.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : cur_(text) {}

  // Skips white space; the next byte, or -1 at the end.
  int peek() { return cur_.peek(); }
  void advance() { cur_.advance(); }
  std::size_t offset() const { return cur_.offset(); }
  // Offset of the last byte consumed (for errors at the end of the input: the last byte).
  std::size_t last() const { return cur_.last(); }

  Node parse_value();
  std::string parse_string();  // at the opening quote
  void expect_colon();
  // After a member or element: true when another follows (a comma was eaten), false at the closer.
  bool next_or_close(char closer, const char* expected);
  // Only white space may follow.
  void expect_end();
  // Around an array or object read by hand, so that it counts towards the nesting limit.
  void enter();
  void leave() { cur_.leave(); }

  [[noreturn]] void fail(std::string what, std::size_t offset) const { throw ReadError{std::move(what), offset}; }
  [[noreturn]] void fail_here(std::string what);

  std::string_view text() const { return cur_.text(); }

 private:
  ::brenvik::json::Cursor cur_;
};

// " at line L column C" for a byte offset of `text`: lines from 1, columns count bytes from 1.
std::string position_text(std::string_view text, std::size_t offset);

// A node made from an already-parsed value (no positions).
Node from_nlohmann(const nlohmann::json& value);

}  // namespace brenvik::print::json
