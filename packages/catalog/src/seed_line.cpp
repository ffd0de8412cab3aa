#include "seed_line.h"
#include "brenvik/text/utf8.h"

#include <cstdint>
#include <optional>

#include "brenvik/catalog/seed.h"

namespace brenvik::catalog::detail {
namespace {

class LineParser {
 public:
  LineParser(std::string_view text, const std::vector<FieldDef>& fields) : s_(text), fields_(fields) {}

  std::vector<FieldValue> record() {
    ws();
    std::vector<FieldValue> values;
    if (peek() == '{') {
      values = object_form();
    } else if (peek() == '[') {
      values = array_form();
    } else if (at_end()) {
      fail("EOF while parsing a value");
    } else {
      fail("invalid type: " + describe() + ", expected a record");
    }
    ws();
    if (!at_end()) fail("trailing characters");
    return values;
  }

 private:
  std::string_view s_;
  const std::vector<FieldDef>& fields_;
  std::size_t pos_ = 0;

  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[pos_]; }
  void ws() {
    while (!at_end() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  [[noreturn]] void fail(const std::string& reason) const {
    std::size_t column = at_end() ? s_.size() : pos_ + 1;  // past the end: the last character
    throw SeedError(reason + " at line 1 column " + std::to_string(column));
  }
  void expect(char c, const char* what) {
    ws();
    if (peek() != c) {
      if (at_end()) fail(std::string("EOF while parsing ") + what);
      fail(std::string("expected `") + c + "`");
    }
    ++pos_;
  }

  std::vector<FieldValue> object_form() {
    ++pos_;  // {
    std::vector<std::optional<FieldValue>> found(fields_.size());
    ws();
    if (peek() == '}') {
      ++pos_;
    } else {
      for (;;) {
        ws();
        if (peek() != '"') {
          if (at_end()) fail("EOF while parsing an object");
          fail("key must be a string");
        }
        std::string key = string();
        expect(':', "an object");
        ws();
        std::size_t i = 0;
        while (i < fields_.size() && key != fields_[i].name) ++i;
        if (i == fields_.size()) {
          skip_value();
        } else {
          if (found[i]) fail("duplicate field `" + key + "`");
          found[i] = value(fields_[i].kind);
        }
        ws();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == '}') {
          ++pos_;
          break;
        }
        if (at_end()) fail("EOF while parsing an object");
        fail("expected `,` or `}`");
      }
    }
    std::vector<FieldValue> values;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!found[i]) fail(std::string("missing field `") + fields_[i].name + "`");
      values.push_back(std::move(*found[i]));
    }
    return values;
  }

  std::vector<FieldValue> array_form() {
    ++pos_;  // [
    std::vector<FieldValue> values;
    const std::string expected = "expected " + std::to_string(fields_.size()) + " elements";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      ws();
      if (peek() == ']') fail("invalid length " + std::to_string(i) + ", " + expected);
      if (i > 0) {
        expect(',', "a list");
        ws();
      }
      values.push_back(value(fields_[i].kind));
    }
    ws();
    if (peek() != ']') {
      if (at_end()) fail("EOF while parsing a list");
      fail("trailing elements: invalid length, " + expected);
    }
    ++pos_;
    return values;
  }

  FieldValue value(FieldKind kind) {
    if (kind == FieldKind::Text) {
      if (peek() != '"') fail("invalid type: " + describe() + ", expected a string");
      return string();
    }
    if (peek() != '[') fail("invalid type: " + describe() + ", expected a list of strings");
    ++pos_;
    std::vector<std::string> list;
    ws();
    if (peek() == ']') {
      ++pos_;
      return list;
    }
    for (;;) {
      ws();
      if (peek() != '"') fail("invalid type: " + describe() + ", expected a string");
      list.push_back(string());
      ws();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return list;
      }
      if (at_end()) fail("EOF while parsing a list");
      fail("expected `,` or `]`");
    }
  }

  std::string describe() const {
    switch (peek()) {
      case '"': return "string";
      case '{': return "map";
      case '[': return "sequence";
      case 't':
      case 'f': return "boolean";
      case 'n': return "null";
      case '\0': return "end of line";
      default: return (peek() == '-' || (peek() >= '0' && peek() <= '9')) ? "number" : "unexpected character";
    }
  }

  std::uint32_t hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) fail("EOF while parsing a string");
      char c = s_[pos_];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) fail("invalid escape");
      v = v * 16 + static_cast<std::uint32_t>(d);
      ++pos_;
    }
    return v;
  }

  std::string string() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (at_end()) fail("EOF while parsing a string");
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out.push_back(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) fail("EOF while parsing a string");
      char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
              fail("lone leading surrogate in hex escape");
            pos_ += 2;
            std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          text::append_utf8(out, cp);
          break;
        }
        default:
          --pos_;
          fail("invalid escape");
      }
    }
  }

  void literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) fail("expected value");
    pos_ += word.size();
  }

  void digits() {
    if (at_end() || s_[pos_] < '0' || s_[pos_] > '9') fail("invalid number");
    while (!at_end() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
  }

  void skip_value() {
    ws();
    char c = peek();
    if (c == '"') {
      string();
    } else if (c == '{') {
      ++pos_;
      ws();
      if (peek() == '}') {
        ++pos_;
        return;
      }
      for (;;) {
        ws();
        if (peek() != '"') fail(at_end() ? "EOF while parsing an object" : "key must be a string");
        string();
        expect(':', "an object");
        skip_value();
        ws();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == '}') {
          ++pos_;
          return;
        }
        fail(at_end() ? "EOF while parsing an object" : "expected `,` or `}`");
      }
    } else if (c == '[') {
      ++pos_;
      ws();
      if (peek() == ']') {
        ++pos_;
        return;
      }
      for (;;) {
        skip_value();
        ws();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == ']') {
          ++pos_;
          return;
        }
        fail(at_end() ? "EOF while parsing a list" : "expected `,` or `]`");
      }
    } else if (c == 't') {
      literal("true");
    } else if (c == 'f') {
      literal("false");
    } else if (c == 'n') {
      literal("null");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (c == '-') ++pos_;
      if (peek() == '0')
        ++pos_;
      else
        digits();
      if (peek() == '.') {
        ++pos_;
        digits();
      }
      if (peek() == 'e' || peek() == 'E') {
        ++pos_;
        if (peek() == '+' || peek() == '-') ++pos_;
        digits();
      }
    } else {
      fail(at_end() ? "EOF while parsing a value" : "expected value");
    }
  }
};

}  // namespace

std::vector<FieldValue> parse_seed_line(std::string_view line, const std::vector<FieldDef>& fields) {
  return LineParser(line, fields).record();
}

}  // namespace brenvik::catalog::detail
