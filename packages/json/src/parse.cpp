/*
 * Builds nlohmann trees, sorted or in text order, from the values a Cursor reports. The cursor
 * calls the builder for each value, key and bracket; place puts the value in the innermost open
 * container, and key prepares the slot that the next value fills. The whole-text functions also
 * require that nothing follows the value, while the tree readers leave the cursor just after it.
 */
#include "brenvik/json/parse.h"

#include <unordered_set>
#include <vector>

namespace brenvik::json {
namespace {

// Builds a tree from the cursor's reports, refusing a key an object already has.
template <class Tree>
class TreeBuilder {
  using Object = typename Tree::object_t;
  using Array = typename Tree::array_t;

 public:
  void null(std::size_t) { place(Tree()); }
  void boolean(bool b, std::size_t) { place(Tree(b)); }
  void number(const Number& n, std::size_t) {
    switch (n.kind) {
      case Number::Kind::UInt: place(Tree(n.uint)); break;
      case Number::Kind::Int: place(Tree(n.sint)); break;
      case Number::Kind::Float: place(Tree(n.real)); break;
    }
  }
  void string(std::string&& s, std::size_t) { place(Tree(std::move(s))); }
  // The stored pointer stays good while the container is open: its parent gains no further member
  // until this one is closed, so the parent's storage cannot move.
  void begin_array() { open_.push_back({&place(Tree::array()), {}}); }
  void begin_object() { open_.push_back({&place(Tree::object()), {}}); }
  void end_array(std::size_t) { open_.pop_back(); }
  void end_object(std::size_t) { open_.pop_back(); }

  bool key(std::string& key, std::size_t) {
    Open& top = open_.back();
    auto& object = top.value->template get_ref<Object&>();
    if constexpr (std::is_same_v<Object, nlohmann::json::object_t>) {
      auto [it, fresh] = object.try_emplace(std::move(key));  // a refused key is left as it was
      if (!fresh) return false;
      slot_ = &it->second;
    } else {
      // The ordered map finds keys by walking its members: past a few, keep a set of them.
      constexpr std::size_t kWalkUpTo = 16;
      if (object.size() < kWalkUpTo) {
        for (const auto& member : object)
          if (member.first == key) return false;
      } else {
        // An empty set here means it has not been filled yet, as the object already holds at least
        // sixteen members. From then on each new key goes into both.
        if (top.keys.empty())
          for (const auto& member : object) top.keys.insert(member.first);
        if (!top.keys.insert(key).second) return false;
      }
      // Appending directly skips the ordered map's own search for the key. The slot is taken
      // afterwards because growth may move the members.
      object.emplace_back(std::move(key), Tree());
      slot_ = &object.back().second;
    }
    return true;
  }

  Tree take() { return std::move(root_); }

 private:
  struct Open {
    Tree* value;
    std::unordered_set<std::string> keys;
  };

  // Returns where the value now lives, so that begin_array and begin_object can keep its address.
  Tree& place(Tree&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return root_;
    }
    Tree& parent = *open_.back().value;
    if (parent.is_array()) {
      auto& array = parent.template get_ref<Array&>();
      array.push_back(std::move(v));
      return array.back();
    }
    *slot_ = std::move(v);
    return *slot_;
  }

  Tree root_;
  std::vector<Open> open_;
  Tree* slot_ = nullptr;
};

template <class Tree>
Tree read_with(Cursor& cursor) {
  TreeBuilder<Tree> builder;
  cursor.read_value(builder);
  return builder.take();
}

template <class Tree>
Tree parse_whole(std::string_view text, const Options& options) {
  Cursor cursor(text, options);
  Tree tree = read_with<Tree>(cursor);
  cursor.expect_end();
  return tree;
}

}  // namespace

nlohmann::json parse(std::string_view text, const Options& options) { return parse_whole<nlohmann::json>(text, options); }

nlohmann::ordered_json parse_ordered(std::string_view text, const Options& options) {
  return parse_whole<nlohmann::ordered_json>(text, options);
}

// Only a ParseError becomes nullopt; `error` may be null and is left untouched on success.
std::optional<nlohmann::json> try_parse(std::string_view text, std::string* error, const Options& options) {
  try {
    return parse(text, options);
  } catch (const ParseError& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

nlohmann::json read_tree(Cursor& cursor) { return read_with<nlohmann::json>(cursor); }
nlohmann::ordered_json read_ordered_tree(Cursor& cursor) { return read_with<nlohmann::ordered_json>(cursor); }

}  // namespace brenvik::json
