// The strict reading of the wire types that refuse repeated keys and name the position of every
// refusal (change events, realtime frames), on the shared JSON cursor. Internal to this package.
#pragma once

#include <string>
#include <string_view>

#include "brenvik/json/parse.h"
#include "brenvik/sync_core/event.h"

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

// The wire types' walk over the shared cursor: refusals of their own name the position reached so
// far, the cursor's own refusals (syntax, nesting, UTF-8, repeated keys inside values) its byte.
class Reader {
 public:
  explicit Reader(std::string_view s) : cur_(s) {}

  [[noreturn]] void fail(const std::string& what) const {
    const std::size_t at = cur_.offset();
    throw EventReadError(what + json::position_text(cur_.text(), at == 0 ? json::npos : at - 1));
  }

  // The next byte after white space, or '\0' at the end.
  char peek() {
    const int c = cur_.peek();
    return c < 0 ? '\0' : static_cast<char>(c);
  }

  nlohmann::json value() { return json::read_tree(cur_); }
  void skip() { cur_.skip_value(); }

  // Object members, with each key handed to `member` (which reads the value) in order.
  template <class F>
  void members(F&& member) {
    cur_.enter();
    cur_.advance();
    if (cur_.peek() == '}') {
      cur_.advance();
      cur_.leave();
      return;
    }
    do {
      const int k = cur_.peek();
      if (k < 0) cur_.fail_here("EOF while parsing an object");
      if (k != '"') cur_.fail_here("key must be a string");
      std::string key = cur_.read_string();
      cur_.expect_colon();
      member(key);
    } while (cur_.next_or_close('}', "expected `,` or `}`"));
    cur_.leave();
  }

  // Array elements, each read by `element`, which gets the element's index.
  template <class F>
  std::size_t elements(F&& element) {
    cur_.enter();
    cur_.advance();
    std::size_t n = 0;
    if (cur_.peek() == ']') {
      cur_.advance();
    } else {
      do element(n++);
      while (cur_.next_or_close(']', "expected `,` or `]`"));
    }
    cur_.leave();
    return n;
  }

  void expect_end() { cur_.expect_end(); }

 private:
  json::Cursor cur_;
};

// Runs a read, giving the cursor's refusals the wire types' error type.
template <class F>
auto guarded(F&& read) {
  try {
    return read();
  } catch (const json::ParseError& e) {
    throw EventReadError(e.what());
  }
}

inline SyncEvent read_event(Reader& r) {
  SyncEvent ev;
  char c = r.peek();
  if (c == '{') {
    bool seen[6] = {};
    r.members([&](const std::string& key) {
      std::size_t i = field_index(key);
      if (i == 6) {
        r.skip();  // other keys are skipped whatever their value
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

inline void expect_end(Reader& r) { r.expect_end(); }

}  // namespace brenvik::sync::strict
