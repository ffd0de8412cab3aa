// The strict JSON reader behind the wire types that refuse repeated keys and name the position of
// every refusal (change events, realtime frames). Internal to this package.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brenvik/sync_core/event.h"
#include "brenvik/text/utf8.h"

namespace brenvik::sync::strict {

inline constexpr std::string_view kFields[] = {"event", "table", "row", "old_row", "lsn", "shop_id"};
inline constexpr std::string_view kRecord = "struct SyncEvent";

inline std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + v.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

inline std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

// Sets field `index` of `ev` from `v`; gives the refusal text, or "" when the value fits.
inline std::string set_field(SyncEvent& ev, std::size_t index, nlohmann::json&& v) {
  if (index == 2 || index == 3) {
    auto& slot = index == 2 ? ev.row : ev.old_row;
    if (v.is_null()) slot.reset();
    else if (v.is_object()) slot = std::move(v);
    else return invalid_type(v, "a map");
    return {};
  }
  if (!v.is_string()) return invalid_type(v, "a string");
  std::string& text = index == 0 ? ev.event : index == 1 ? ev.table : index == 4 ? ev.lsn : ev.shop_id;
  text = v.get<std::string>();
  return {};
}

inline std::size_t field_index(std::string_view key) {
  for (std::size_t i = 0; i < 6; ++i)
    if (kFields[i] == key) return i;
  return 6;
}

inline std::string invalid_length(std::size_t n) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(kRecord) + " with 6 elements";
}

// A JSON reader that knows where it is, so that every refusal names its line and column.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  [[noreturn]] void fail(const std::string& what) const {
    std::size_t line = 1, col = 0;
    for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        col = 0;
      } else {
        ++col;
      }
    }
    throw EventReadError(what + " at line " + std::to_string(line) + " column " + std::to_string(col));
  }

  // Fails naming the next, unexpected character.
  [[noreturn]] void fail_at_next(const std::string& what) {
    ++pos_;
    fail(what);
  }

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  char peek() {
    skip_ws();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  bool at_end() {
    skip_ws();
    return pos_ >= s_.size();
  }
  void expect(char c) {
    if (peek() != c) {
      if (pos_ >= s_.size()) fail("EOF while parsing a value");
      ++pos_;
      fail(std::string("expected `") + c + "`");
    }
    ++pos_;
  }

  nlohmann::json value() {
    char c = peek();
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') return string();
    if (c == 't') return literal("true", true);
    if (c == 'f') return literal("false", false);
    if (c == 'n') return literal("null", nullptr);
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (pos_ >= s_.size()) fail("EOF while parsing a value");
    ++pos_;
    fail("expected value");
  }

  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      char c = s_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': text::append_utf8(out, unicode_escape()); break;
        default: fail("invalid escape");
      }
    }
  }

  // Object members, with each key handed to `member` (which reads the value) in order.
  template <class F>
  void members(F&& member) {
    expect('{');
    if (peek() == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      if (peek() != '"') {
        ++pos_;
        fail("key must be a string");
      }
      std::string key = string();
      expect(':');
      member(key);
      char c = peek();
      ++pos_;
      if (c == '}') return;
      if (c != ',') fail(pos_ > s_.size() ? "EOF while parsing an object" : "expected `,` or `}`");
    }
  }

  // Array elements, each read by `element`, which gets the element's index.
  template <class F>
  std::size_t elements(F&& element) {
    expect('[');
    if (peek() == ']') {
      ++pos_;
      return 0;
    }
    std::size_t n = 0;
    for (;;) {
      element(n++);
      char c = peek();
      ++pos_;
      if (c == ']') return n;
      if (c != ',') fail(pos_ > s_.size() ? "EOF while parsing a list" : "expected `,` or `]`");
    }
  }

 private:
  nlohmann::json object() {
    nlohmann::json out = nlohmann::json::object();
    members([&](const std::string& key) { out[key] = value(); });
    return out;
  }
  nlohmann::json array() {
    nlohmann::json out = nlohmann::json::array();
    elements([&](std::size_t) { out.push_back(value()); });
    return out;
  }
  nlohmann::json literal(std::string_view word, nlohmann::json v) {
    if (s_.substr(pos_, word.size()) != word) {
      ++pos_;
      fail("expected ident");
    }
    pos_ += word.size();
    return v;
  }
  nlohmann::json number() {
    std::size_t start = pos_;
    bool integral = true;
    if (s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      std::size_t from = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      if (pos_ == from) fail("invalid number");
    };
    if (pos_ < s_.size() && s_[pos_] == '0') ++pos_;
    else digits();
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      digits();
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      digits();
    }
    std::string_view token = s_.substr(start, pos_ - start);
    if (integral) {
      std::int64_t i;
      if (std::from_chars(token.data(), token.data() + token.size(), i).ec == std::errc()) return i;
      std::uint64_t u;
      if (std::from_chars(token.data(), token.data() + token.size(), u).ec == std::errc()) return u;
    }
    return std::strtod(std::string(token).c_str(), nullptr);
  }
  unsigned hex4() {
    if (pos_ + 4 > s_.size()) {
      pos_ = s_.size();
      fail("EOF while parsing a string");
    }
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      unsigned d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
      if (d == 16) fail("invalid escape");
      v = v * 16 + d;
    }
    return v;
  }
  std::uint32_t unicode_escape() {
    unsigned first = hex4();
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (s_.substr(pos_, 2) != "\\u") fail("unexpected end of hex escape");
    pos_ += 2;
    unsigned second = hex4();
    if (second < 0xDC00 || second > 0xDFFF) fail("lone leading surrogate in hex escape");
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }
  std::string_view s_;
  std::size_t pos_ = 0;
};

inline SyncEvent read_event(Reader& r) {
  SyncEvent ev;
  char c = r.peek();
  if (c == '{') {
    bool seen[6] = {};
    r.members([&](const std::string& key) {
      std::size_t i = field_index(key);
      if (i == 6) {
        r.value();  // other keys are skipped whatever their value
        return;
      }
      if (seen[i]) r.fail("duplicate field `" + key + "`");
      seen[i] = true;
      if (auto err = set_field(ev, i, r.value()); !err.empty()) r.fail(err);
    });
    if (!seen[0]) r.fail("missing field `event`");
    return ev;
  }
  if (c == '[') {
    std::size_t n = r.elements([&](std::size_t i) {
      auto v = r.value();
      if (i < 6)
        if (auto err = set_field(ev, i, std::move(v)); !err.empty()) r.fail(err);
    });
    if (n == 0 || n > 6) r.fail(invalid_length(n));
    return ev;
  }
  auto v = r.value();
  r.fail(invalid_type(v, kRecord));
}

inline void expect_end(Reader& r) {
  if (!r.at_end()) {
    r.peek();
    r.fail_at_next("trailing characters");
  }
}

}  // namespace brenvik::sync::strict
