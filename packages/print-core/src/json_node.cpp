#include "json_node.h"
#include "brenvik/text/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace brenvik::print::json {
namespace {

// Deeper nesting than any print document needs; bounds the reader's recursion.
constexpr int kMaxDepth = 128;

bool is_ws(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  if (b0 < 0x80) return 1;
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
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

std::string float_text(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (std::isfinite(v) && out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string unexpected(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Bool: return node.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::UInt: return "integer `" + std::to_string(node.uint) + "`";
    case Node::Kind::Int: return "integer `" + std::to_string(node.sint) + "`";
    case Node::Kind::Float: return "floating point `" + float_text(node.real) + "`";
    case Node::Kind::String: return "string \"" + node.text + "\"";
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return "value";
}

std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  if (offset != Node::npos) {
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

int Cursor::peek() {
  while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

void Cursor::fail_here(std::string what) {
  fail(std::move(what), pos_ < text_.size() ? pos_ : last());
}

void Cursor::expect_colon() {
  const int c = peek();
  if (c == ':') {
    advance();
    return;
  }
  if (c < 0) fail_here("EOF while parsing an object");
  fail_here("expected `:`");
}

bool Cursor::next_or_close(char closer, const char* expected) {
  const int c = peek();
  if (c == ',') {
    advance();
    const int after = peek();
    if (after == closer) fail_here("trailing comma");
    return true;
  }
  if (c == closer) {
    advance();
    return false;
  }
  if (c < 0) fail_here(closer == '}' ? "EOF while parsing an object" : "EOF while parsing a list");
  fail_here(expected);
}

void Cursor::expect_end() {
  if (peek() >= 0) fail_here("trailing characters");
}

void Cursor::parse_literal(std::string_view word) {
  for (char expected : word) {
    if (pos_ >= text_.size()) fail_here("EOF while parsing a value");
    if (text_[pos_] != expected) fail_here("expected ident");
    ++pos_;
  }
}

unsigned Cursor::parse_hex4() {
  unsigned v = 0;
  for (int k = 0; k < 4; ++k) {
    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
    const char c = text_[pos_];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
    else fail_here("invalid escape");
    ++pos_;
  }
  return v;
}

std::string Cursor::parse_string() {
  ++pos_;  // the opening quote
  std::string out;
  while (true) {
    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return out;
    }
    if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (c == '\\') {
      ++pos_;
      if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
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
          unsigned cp = parse_hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail(std::string("lone leading surrogate in hex escape"), pos_ - 1);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
              fail_here("unexpected end of hex escape");
            pos_ += 2;
            const unsigned low = parse_hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail(std::string("lone leading surrogate in hex escape"), pos_ - 1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          text::append_utf8(out, cp);
          break;
        }
        default: fail(std::string("invalid escape"), pos_ - 1);
      }
      continue;
    }
    const std::size_t n = utf8_length(text_, pos_);
    if (n == 0) fail_here("invalid unicode code point");
    out.append(text_.substr(pos_, n));
    pos_ += n;
  }
}

void Cursor::parse_number(Node& node) {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  auto digit = [&] { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
  if (!digit()) fail_here(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number");
  if (text_[pos_] == '0') {
    ++pos_;
    if (digit()) fail_here("invalid number");
  } else {
    while (digit()) ++pos_;
  }
  bool is_float = false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (!digit()) fail_here(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number");
    while (digit()) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digit()) fail_here(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number");
    while (digit()) ++pos_;
  }
  const std::string_view literal = text_.substr(start, pos_ - start);
  if (!is_float) {
    if (negative) {
      std::int64_t v = 0;
      auto [p, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v);
      if (ec == std::errc() && p == literal.data() + literal.size()) {
        if (v == 0) {
          node.kind = Node::Kind::UInt;
          node.uint = 0;
        } else {
          node.kind = Node::Kind::Int;
          node.sint = v;
        }
        return;
      }
    } else {
      std::uint64_t v = 0;
      auto [p, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v);
      if (ec == std::errc() && p == literal.data() + literal.size()) {
        node.kind = Node::Kind::UInt;
        node.uint = v;
        return;
      }
    }
  }
  double v = 0;
  auto [p, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) fail(std::string("number out of range"), pos_ - 1);
  node.kind = Node::Kind::Float;
  node.real = v;
}

Node Cursor::parse_value(int depth) {
  Node node;
  const int c = peek();
  if (c < 0) fail_here("EOF while parsing a value");
  switch (c) {
    case 'n': parse_literal("null"); break;
    case 't':
      parse_literal("true");
      node.kind = Node::Kind::Bool;
      node.boolean = true;
      break;
    case 'f':
      parse_literal("false");
      node.kind = Node::Kind::Bool;
      break;
    case '"':
      node.kind = Node::Kind::String;
      node.text = parse_string();
      break;
    case '[': {
      if (depth >= kMaxDepth) fail_here("recursion limit exceeded");
      node.kind = Node::Kind::Array;
      advance();
      if (peek() == ']') {
        advance();
        break;
      }
      do {
        node.items.push_back(parse_value(depth + 1));
      } while (next_or_close(']', "expected `,` or `]`"));
      break;
    }
    case '{': {
      if (depth >= kMaxDepth) fail_here("recursion limit exceeded");
      node.kind = Node::Kind::Object;
      advance();
      if (peek() == '}') {
        advance();
        break;
      }
      do {
        const int k = peek();
        if (k < 0) fail_here("EOF while parsing an object");
        if (k != '"') fail_here("key must be a string");
        node.keys.push_back(parse_string());
        node.key_ends.push_back(pos_ - 1);
        expect_colon();
        node.items.push_back(parse_value(depth + 1));
      } while (next_or_close('}', "expected `,` or `}`"));
      break;
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        parse_number(node);
        break;
      }
      fail_here("expected value");
  }
  node.end = pos_ - 1;
  return node;
}

Node from_nlohmann(const nlohmann::json& value) {
  Node node;
  node.end = Node::npos;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: break;
    case nlohmann::json::value_t::boolean:
      node.kind = Node::Kind::Bool;
      node.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      node.kind = Node::Kind::UInt;
      node.uint = value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer: {
      const auto v = value.get<std::int64_t>();
      node.kind = v < 0 ? Node::Kind::Int : Node::Kind::UInt;
      node.sint = v;
      node.uint = v < 0 ? 0 : static_cast<std::uint64_t>(v);
      break;
    }
    case nlohmann::json::value_t::number_float:
      node.kind = Node::Kind::Float;
      node.real = value.get<double>();
      break;
    case nlohmann::json::value_t::string:
      node.kind = Node::Kind::String;
      node.text = value.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      node.kind = Node::Kind::Array;
      for (const auto& item : value) node.items.push_back(from_nlohmann(item));
      break;
    case nlohmann::json::value_t::object:
      node.kind = Node::Kind::Object;
      for (const auto& [key, item] : value.items()) {
        node.keys.push_back(key);
        node.key_ends.push_back(Node::npos);
        node.items.push_back(from_nlohmann(item));
      }
      break;
    case nlohmann::json::value_t::binary: break;
  }
  return node;
}

}  // namespace brenvik::print::json
