/*
 * Turns JSON into a tree of nodes along two routes: parsing text on the shared cursor, or
 * converting an nlohmann value that is already parsed. On the text route the cursor reports values
 * to a builder, which keeps unfinished arrays and objects on a stack and hands over the root once
 * the value is complete. Refusals of the shared cursor are rethrown as ReadError, so callers
 * handle one error type. Converted nodes carry npos in place of offsets.
 */
#include "json_node.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace brenvik::print::json {
namespace {

// to_chars writes the shortest digits that read back as the same double, so 5.0 comes out as "5"
// and gets ".0" to tell it from an integer. Text with a point or exponent, such as 0.25 or 1e+30,
// stays as it is, and the isfinite test keeps "inf" and "nan" bare.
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
  // The node's npos and the shared cursor's npos are separate constants, so "no position" is
  // mapped across instead of being passed on as an offset.
  return ::brenvik::json::position_text(text, offset == Node::npos ? ::brenvik::json::npos : offset);
}

namespace {

// Runs a step of the shared cursor, giving its refusals this reader's error type.
template <class F>
auto step(F&& f) {
  try {
    return f();
  } catch (const ::brenvik::json::ParseError& e) {
    throw ReadError{e.reason(), e.offset()};
  }
}

// Builds nodes from the cursor's reports; the cursor keeps the nesting bounded.
class NodeBuilder {
 public:
  void null(std::size_t end) { add(leaf(Node::Kind::Null, end)); }
  void boolean(bool b, std::size_t end) {
    Node n = leaf(Node::Kind::Bool, end);
    n.boolean = b;
    add(std::move(n));
  }
  void number(const ::brenvik::json::Number& number, std::size_t end) {
    using K = ::brenvik::json::Number::Kind;
    Node n = leaf(number.kind == K::UInt ? Node::Kind::UInt : number.kind == K::Int ? Node::Kind::Int : Node::Kind::Float, end);
    n.uint = number.uint;
    n.sint = number.sint;
    n.real = number.real;
    add(std::move(n));
  }
  void string(std::string&& s, std::size_t end) {
    Node n = leaf(Node::Kind::String, end);
    n.text = std::move(s);
    add(std::move(n));
  }
  void begin_array() { open_.push_back(leaf(Node::Kind::Array, 0)); }
  void begin_object() { open_.push_back(leaf(Node::Kind::Object, 0)); }
  void end_array(std::size_t end) { close(end); }
  void end_object(std::size_t end) { close(end); }

  // Every member is kept, a repeated key too: the readers refuse a known key given twice with their
  // own text and skip unknown ones, whatever their number.
  bool key(std::string& key, std::size_t end) {
    // The key goes in before its value; the value's own add() then appends to items, which keeps
    // keys[i] beside items[i].
    Node& object = open_.back();
    object.keys.push_back(std::move(key));
    object.key_ends.push_back(end);
    return true;
  }

  Node take() { return std::move(root_); }

 private:
  static Node leaf(Node::Kind kind, std::size_t end) {
    Node n;
    n.kind = kind;
    n.end = end;
    return n;
  }
  // A finished value belongs to the innermost open container; with none open it is the root.
  void add(Node&& n) {
    if (open_.empty()) root_ = std::move(n);
    else open_.back().items.push_back(std::move(n));
  }
  void close(std::size_t end) {
    // The container leaves the stack before add() runs, so that add() finds its parent on top. For
    // [[1]] the inner array is appended to the outer one, and the outer one then becomes the root.
    Node n = std::move(open_.back());
    open_.pop_back();
    n.end = end;
    add(std::move(n));
  }

  Node root_;
  std::vector<Node> open_;
};

}  // namespace

void Cursor::fail_here(std::string what) {
  fail(std::move(what), cur_.offset() < cur_.text().size() ? cur_.offset() : last());
}

Node Cursor::parse_value() {
  return step([&] {
    NodeBuilder builder;
    cur_.read_value(builder);
    return builder.take();
  });
}

std::string Cursor::parse_string() {
  return step([&] { return cur_.read_string(); });
}

void Cursor::expect_colon() {
  step([&] { cur_.expect_colon(); });
}

bool Cursor::next_or_close(char closer, const char* expected) {
  return step([&] { return cur_.next_or_close(closer, expected); });
}

void Cursor::expect_end() {
  step([&] { cur_.expect_end(); });
}

void Cursor::enter() {
  step([&] { cur_.enter(); });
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
      // Non-negative signed values become UInt, so 5 has the same kind however the library stored
      // it. Int is left for negatives: -3 gives sint -3 and uint 0.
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
      // nlohmann::json holds each key once and by default in sorted order, so neither repeats nor
      // text order survive on this route.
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
