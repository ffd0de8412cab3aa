// Conversions from buffered JSON values to the typed fields of print documents and targets, with
// the reader's error texts. Every failure throws json::ReadError at the offending value.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json_node.h"

namespace brenvik::print::json {

[[noreturn]] inline void fail_at(const Node& node, std::string what) { throw ReadError{std::move(what), node.end}; }

inline void invalid_type(const Node& node, std::string_view expected) {
  fail_at(node, "invalid type: " + unexpected(node) + ", expected " + std::string(expected));
}

template <class T>
T read_uint(const Node& node, std::string_view type_name) {
  if (node.kind == Node::Kind::UInt) {
    if (node.uint > std::numeric_limits<T>::max())
      fail_at(node, "invalid value: " + unexpected(node) + ", expected " + std::string(type_name));
    return static_cast<T>(node.uint);
  }
  if (node.kind == Node::Kind::Int)
    fail_at(node, "invalid value: " + unexpected(node) + ", expected " + std::string(type_name));
  invalid_type(node, type_name);
  return 0;
}

inline bool read_bool(const Node& node) {
  if (node.kind != Node::Kind::Bool) invalid_type(node, "a boolean");
  return node.boolean;
}

inline std::string read_string(const Node& node) {
  if (node.kind != Node::Kind::String) invalid_type(node, "a string");
  return node.text;
}

// An enumeration of unit variants: "name" or {"name": null} / {"name": {}}.
inline std::size_t read_unit_enum(const Node& node, const std::vector<std::string_view>& names) {
  const Node* tag = &node;
  const Node* inner = nullptr;
  std::string name;
  if (node.kind == Node::Kind::String) {
    name = node.text;
  } else if (node.kind == Node::Kind::Object) {
    if (node.items.size() != 1) fail_at(node, "invalid value: map, expected map with a single key");
    name = node.keys[0];
    inner = &node.items[0];
  } else {
    invalid_type(node, "string or map");
  }
  std::size_t index = names.size();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) index = i;
  if (index == names.size()) {
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
      expected += (i == 0 ? "one of `" : ", `") + std::string(names[i]) + "`";
    }
    fail_at(*tag, "unknown variant `" + name + "`, expected " + expected);
  }
  if (inner && inner->kind != Node::Kind::Null && !(inner->kind == Node::Kind::Object && inner->items.empty()))
    invalid_type(*inner, "unit variant");
  return index;
}

// One field of a structure in declared order: its key, whether it must be given, whether null
// counts as absent, and how its value is stored.
struct Field {
  std::string_view key;
  bool required;
  bool nullable;
  std::function<void(const Node&)> read;
};

// Reads a structure's fields from an object (by key, in any order, unknown keys skipped) or from
// an array (by position, starting at `first`). `expecting` names the array form, e.g.
// "struct Label with 7 elements"; `whole` is the node reported for missing fields and bad lengths.
inline void read_fields(const Node& whole, std::vector<Field>& fields, std::string_view expecting,
                        std::size_t first = 0) {
  auto apply = [](Field& field, const Node& value) {
    if (field.nullable && value.kind == Node::Kind::Null) return;
    field.read(value);
  };
  if (whole.kind == Node::Kind::Object) {
    std::vector<bool> seen(fields.size(), false);
    for (std::size_t m = first; m < whole.items.size(); ++m) {
      for (std::size_t f = 0; f < fields.size(); ++f) {
        if (fields[f].key != whole.keys[m]) continue;
        if (seen[f]) throw ReadError{"duplicate field `" + whole.keys[m] + "`", whole.key_ends[m]};
        seen[f] = true;
        apply(fields[f], whole.items[m]);
      }
    }
    for (std::size_t f = 0; f < fields.size(); ++f)
      if (fields[f].required && !seen[f]) fail_at(whole, "missing field `" + std::string(fields[f].key) + "`");
    return;
  }
  // Array form.
  const std::size_t count = whole.items.size() - first;
  std::size_t required = 0;
  for (const auto& f : fields) required += f.required ? 1 : 0;
  for (std::size_t i = 0; i < count && i < fields.size(); ++i) apply(fields[i], whole.items[first + i]);
  if (count < required || count > fields.size())
    fail_at(whole, "invalid length " + std::to_string(count) + ", expected " + std::string(expecting));
}

}  // namespace brenvik::print::json
