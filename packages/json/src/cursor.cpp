/*
 * Scans JSON text in place: one position, pos_, moves forward through the text as the readers here
 * check and decode strings, numbers, literals and punctuation. A failed check goes to fail_here,
 * which reports the current position, or to fail, which is given one; neither comes back to its
 * caller. Callers that walk containers by hand pair enter with each opening bracket and let
 * next_or_close decide after each element whether another follows. The strings, numbers and keys
 * that are read go to a handler such as Skipper, which keeps only what it needs to spot a repeated
 * key.
 */
#include "brenvik/json/cursor.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "brenvik/text/utf8.h"

namespace brenvik::json {
namespace {

// Length of the valid UTF-8 sequence starting at s[i] (a byte of 0x80 or more), or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start an overlong form of an
  // ASCII character.
  if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; cp = b0 & 0x1F; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; cp = b0 & 0x0F; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; cp = b0 & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms, surrogates or values past 0x10FFFF. For
  // example, ED A0 80 has well-formed continuation bytes but decodes to 0xD800, so it is refused
  // here.
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

// Bytes a string may hold as they are: printable ASCII other than the quote and the backslash.
constexpr bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The same by byte value, as a table.
constexpr auto kPlain = [] {
  std::array<bool, 256> t{};
  for (std::size_t c = 0; c < t.size(); ++c) t[c] = plain(static_cast<unsigned char>(c));
  return t;
}();

// The end of the run of plain bytes from `i`.
std::size_t plain_run(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  while (i < n && kPlain[p[i]]) ++i;
  return i;
}

// The keys of one open object: a walk while there are few, a hash set past that.
class KeySet {
 public:
  // Takes the key over only when it is new. An empty set_ means the walk is still in use: the 17th
  // distinct key moves all sixteen earlier ones into the set, and as nothing is ever removed, the
  // set stays in use from then on.
  bool insert(std::string& key) {
    if (set_.empty()) {
      for (const auto& k : few_)
        if (k == key) return false;
      if (few_.size() < kWalkUpTo) {
        few_.push_back(std::move(key));
        return true;
      }
      set_.insert(few_.begin(), few_.end());
      few_.clear();
    }
    if (set_.contains(key)) return false;  // the key stays whole for the refusal's text
    set_.insert(std::move(key));
    return true;
  }

 private:
  static constexpr std::size_t kWalkUpTo = 16;
  std::vector<std::string> few_;
  std::unordered_set<std::string> set_;
};

// Drops whatever it is handed, still refusing a key given twice.
class Skipper {
 public:
  void null(std::size_t) {}
  void boolean(bool, std::size_t) {}
  void number(const Number&, std::size_t) {}
  void string(std::string&&, std::size_t) {}
  void begin_array() { open_.emplace_back(); }
  void end_array(std::size_t) { open_.pop_back(); }
  void begin_object() { open_.emplace_back(); }
  void end_object(std::size_t) { open_.pop_back(); }
  // Only the innermost open object is asked, so the same key may appear again at another level or
  // in a sibling object.
  bool key(std::string& key, std::size_t) { return open_.back().insert(key); }

 private:
  std::vector<KeySet> open_;  // arrays hold an empty one, so that the stack follows the nesting
};

}  // namespace

// The check comes before the increment, so max_depth levels are allowed and the next one is
// refused: with a limit of 2, "[[]]" passes and the third bracket of "[[[]]]" fails. Call it while
// still on the opening bracket, so that the refusal points there.
void Cursor::enter() {
  if (depth_ >= options_.max_depth) fail_here("recursion limit exceeded");
  ++depth_;
}

void Cursor::skip_value() {
  Skipper skipper;
  read_value(skipper);
}

void Cursor::expect_colon() {
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return;
  }
  if (c < 0) fail_here("EOF while parsing an object");
  fail_here("expected `:`");
}

// Returns true with the cursor at the next element, or false once the closer has been consumed.
// `expected` is the refusal's text for any other character.
bool Cursor::next_or_close(char closer, const char* expected) {
  const int c = peek();
  if (c == ',') {
    ++pos_;
    // Looking past the comma here refuses "[1,]" at the bracket, before the caller tries to read a
    // value there.
    if (peek() == closer) fail_here("trailing comma");
    return true;
  }
  if (c == closer) {
    ++pos_;
    return false;
  }
  if (c < 0) fail_here(closer == '}' ? "EOF while parsing an object" : "EOF while parsing a list");
  fail_here(expected);
}

void Cursor::expect_end() {
  if (peek() >= 0) fail_here("trailing characters");
}

// Compares one character at a time so that the refusal falls on the exact spot: "tru" runs out at
// column 3, "nul!" fails at column 4. What follows the word is left for the next read to judge.
void Cursor::read_literal(std::string_view word) {
  for (char expected : word) {
    if (pos_ >= text_.size()) fail_here("EOF while parsing a value");
    if (text_[pos_] != expected) fail_here("expected ident");
    ++pos_;
  }
}

std::string Cursor::read_string() {
  std::string out;
  read_string_rest(pos_ + 1, out);
  return out;
}

// Expects pos_ on the opening quote. The result points into the text when nothing needs decoding
// and into `scratch` otherwise, so it must not be used after either of them changes or goes away.
std::string_view Cursor::read_string_view(std::string& scratch) {
  const std::size_t start = ++pos_;  // after the opening quote
  // Printable ASCII and valid UTF-8 up to the closing quote stand as they are in the text.
  for (;;) {
    pos_ = plain_run(text_, pos_);
    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      const std::string_view in_place = text_.substr(start, pos_ - start);
      ++pos_;
      return in_place;
    }
    // Control characters leave the loop too, so that read_string_rest is the one place that
    // refuses them.
    if (c < 0x80) break;  // a backslash or a control character
    const std::size_t n = utf8_length(text_, pos_);
    if (n == 0) fail_here("invalid unicode code point");
    pos_ += n;
  }
  // The part already checked is copied as it stands and decoding goes on from here, without a
  // second scan. assign also drops whatever an earlier call left in `scratch`.
  scratch.assign(text_.data() + start, pos_ - start);
  read_string_rest(pos_, scratch);
  return scratch;
}

// Appends to `out` without clearing it, since read_string_view has already put the start of the
// string there. Each turn copies a run of plain bytes in one go, then deals with the byte that
// stopped it.
void Cursor::read_string_rest(std::size_t from, std::string& out) {
  pos_ = from;
  for (;;) {
    const std::size_t run = pos_;
    pos_ = plain_run(text_, pos_);
    out.append(text_.data() + run, pos_ - run);
    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return;
    }
    if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (c >= 0x80) {
      const std::size_t n = utf8_length(text_, pos_);
      if (n == 0) fail_here("invalid unicode code point");
      out.append(text_.substr(pos_, n));
      pos_ += n;
      continue;
    }
    // A backslash.
    ++pos_;
    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
    // The escape letter is consumed before it is judged, which is why the refusal in the default
    // case steps back by one.
    const char e = text_[pos_++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto hex4 = [&] {
          unsigned v = 0;
          for (int k = 0; k < 4; ++k) {
            if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
            const char h = text_[pos_];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') v |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= static_cast<unsigned>(h - 'A' + 10);
            else fail_here("invalid escape");
            ++pos_;
          }
          return v;
        };
        unsigned cp = hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape", pos_ - 1);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
            fail_here("unexpected end of hex escape");
          pos_ += 2;
          const unsigned low = hex4();
          if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape", pos_ - 1);
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        text::append_utf8(out, cp);
        break;
      }
      default: fail("invalid escape", pos_ - 1);
    }
  }
}

// Expects pos_ on a byte that exists, as the first one is read without a bounds check. The grammar
// is checked by hand because from_chars alone would take forms JSON forbids, such as "01" or "1.".
Number Cursor::read_number() {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  auto digit = [&] { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
  auto need_digit = [&] {
    if (!digit()) fail_here(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number");
  };
  need_digit();
  if (text_[pos_] == '0') {
    ++pos_;
    if (digit()) fail_here("invalid number");
  } else {
    while (digit()) ++pos_;
  }
  bool integral = true;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integral = false;
    ++pos_;
    need_digit();
    while (digit()) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    need_digit();
    while (digit()) ++pos_;
  }
  const char* first = text_.data() + start;
  const char* end = text_.data() + pos_;
  Number n;
  if (integral) {
    if (negative) {
      std::int64_t v = 0;
      if (auto [p, ec] = std::from_chars(first, end, v); ec == std::errc() && p == end) {
        // "-0" is left as the default Number and not marked Int; "-0.0" is not integral and keeps
        // its sign as a double.
        if (v != 0) {
          n.kind = Number::Kind::Int;
          n.sint = v;
        }
        return n;
      }
    } else {
      std::uint64_t v = 0;
      if (auto [p, ec] = std::from_chars(first, end, v); ec == std::errc() && p == end) {
        n.uint = v;
        return n;
      }
    }
    // Integers beyond 64 bits, such as 18446744073709551616, fall through to a double unless the
    // options ask for exact ones. pos_ - 1 is the last digit.
    if (options_.exact_integers) fail("number out of range", pos_ - 1);
  }
  double v = 0;
  auto [p, ec] = std::from_chars(first, end, v);
  // from_chars gives the same error for too large and too small and leaves v alone. strtod tells
  // them apart: 1e-400 becomes 0, while 1e400 becomes infinity and is refused below.
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double reads as zero or a subnormal, as other readers do; too large is refused.
    v = std::strtod(std::string(first, end).c_str(), nullptr);
  } else if (ec != std::errc()) {
    fail("invalid number", pos_ - 1);
  }
  if (!std::isfinite(v)) fail("number out of range", pos_ - 1);
  n.kind = Number::Kind::Float;
  n.real = v;
  return n;
}

}  // namespace brenvik::json
