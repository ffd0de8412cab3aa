// The tokenizer behind every reader of outside JSON, and its iterative value walk.
//
// Strict: a key given twice, nesting past the limit, invalid UTF-8 (raw bytes, bad escapes, lone
// surrogates), numbers that overflow and anything after the value are refused with a ParseError
// that names the byte at fault. Nesting is counted with an explicit stack, never with recursion, so
// no input can exhaust the thread's stack.
//
// A Cursor borrows its text, which must outlive it; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "brenvik/json/error.h"

namespace brenvik::json {

struct Options {
  // Arrays and objects open at once; the next one is refused with "recursion limit exceeded".
  std::size_t max_depth = 128;
  // Integers beyond 64 bits are refused ("number out of range") instead of read as floating point.
  bool exact_integers = false;
};

struct Number {
  enum class Kind { UInt, Int, Float };
  Kind kind = Kind::UInt;
  std::uint64_t uint = 0;  // UInt (zero and every positive integer)
  std::int64_t sint = 0;   // Int (always negative)
  double real = 0;         // Float (always finite)
};

// What read_value reports, in text order (`end` is the offset of the value's last byte):
//   void null(std::size_t end);  void boolean(bool, std::size_t end);
//   void number(const Number&, std::size_t end);  void string(std::string&&, std::size_t end);
//   void begin_array();  void end_array(std::size_t end);
//   void begin_object(); void end_object(std::size_t end);
//   bool key(std::string& key, std::size_t end);  // false: the object already has it
class Cursor {
 public:
  explicit Cursor(std::string_view text, Options options = {}) : text_(text), options_(options) {}

  // Skips white space; the next byte, or -1 at the end.
  int peek() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return static_cast<unsigned char>(c);
      ++pos_;
    }
    return -1;
  }
  void advance() { ++pos_; }
  std::size_t offset() const { return pos_; }
  // Offset of the last byte consumed (errors at the end of the input name the last byte).
  std::size_t last() const { return pos_ == 0 ? npos : pos_ - 1; }
  std::string_view text() const { return text_; }
  const Options& options() const { return options_; }

  // At the opening quote; the decoded text.
  std::string read_string();
  // The same string without a copy where it can: a view of the text itself when the string holds no
  // escape, else of `scratch`, which receives the decoded text. Valid while both live unchanged.
  std::string_view read_string_view(std::string& scratch);
  // At a '-' or digit.
  Number read_number();
  void read_literal(std::string_view word);
  void expect_colon();
  // Only white space may follow.
  void expect_end();
  // After a member or element: true when another follows (its comma eaten), false at the closer.
  bool next_or_close(char closer, const char* expected);

  // A place already read, to read again from (the nesting open there included).
  struct Mark {
    std::size_t pos;
    std::size_t depth;
  };
  Mark mark() const { return {pos_, depth_}; }
  void rewind(Mark m) {
    pos_ = m.pos;
    depth_ = m.depth;
  }

  // Around an array or object that a caller reads by hand, so that the limit counts it.
  void enter();
  void leave() { --depth_; }
  std::size_t depth() const { return depth_; }

  [[noreturn]] void fail(std::string reason, std::size_t offset) const { throw ParseError(std::move(reason), offset, text_); }
  [[noreturn]] void fail_here(std::string reason) { fail(std::move(reason), pos_ < text_.size() ? pos_ : last()); }

  // One whole value, reported to `handler`.
  template <class Handler>
  void read_value(Handler& handler);
  // One whole value, checked and dropped.
  void skip_value();

 private:
  template <class Handler>
  void read_key(Handler& handler);
  // Decodes the string from offset `from` (inside it, past what `out` already holds) to its closing quote.
  void read_string_rest(std::size_t from, std::string& out);

  std::string_view text_;
  Options options_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

template <class Handler>
void Cursor::read_key(Handler& handler) {
  const int k = peek();
  if (k < 0) fail_here("EOF while parsing an object");
  if (k != '"') fail_here("key must be a string");
  std::string key = read_string();
  if (!handler.key(key, pos_ - 1)) fail("duplicate field `" + key + "`", pos_ - 1);
  expect_colon();
}

template <class Handler>
void Cursor::read_value(Handler& handler) {
  // One byte per container this call opened: '}' or ']', its closer.
  std::string open;
  for (;;) {
    const int c = peek();
    switch (c) {
      case -1: fail_here("EOF while parsing a value");
      case '{':
        enter();
        ++pos_;
        handler.begin_object();
        if (peek() == '}') {
          ++pos_;
          leave();
          handler.end_object(pos_ - 1);
          break;
        }
        open.push_back('}');
        read_key(handler);
        continue;
      case '[':
        enter();
        ++pos_;
        handler.begin_array();
        if (peek() == ']') {
          ++pos_;
          leave();
          handler.end_array(pos_ - 1);
          break;
        }
        open.push_back(']');
        continue;
      case '"': {
        std::string s = read_string();
        handler.string(std::move(s), pos_ - 1);
        break;
      }
      case 't':
        read_literal("true");
        handler.boolean(true, pos_ - 1);
        break;
      case 'f':
        read_literal("false");
        handler.boolean(false, pos_ - 1);
        break;
      case 'n':
        read_literal("null");
        handler.null(pos_ - 1);
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          const Number n = read_number();
          handler.number(n, pos_ - 1);
          break;
        }
        fail_here("expected value");
    }
    // A value is complete: close every container that ends here.
    for (;;) {
      if (open.empty()) return;
      const char closer = open.back();
      if (next_or_close(closer, closer == '}' ? "expected `,` or `}`" : "expected `,` or `]`")) {
        if (closer == '}') read_key(handler);
        break;
      }
      open.pop_back();
      leave();
      if (closer == '}') handler.end_object(pos_ - 1);
      else handler.end_array(pos_ - 1);
    }
  }
}

}  // namespace brenvik::json
