#include "brenvik/json/compact.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace brenvik::json {
namespace {

// Appends `s` between quotes, escaped as the tree's writer escapes it (the reader has already refused
// text that is not valid UTF-8, so every byte else goes as it is).
void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

}  // namespace

class CompactReader::Writer {
 public:
  void reset(std::string& out) {
    out_ = &out;
    depth_ = 0;
  }

  void null(std::size_t) { place("null"); }
  void boolean(bool b, std::size_t) { place(b ? "true" : "false"); }
  void number(const Number& n, std::size_t) {
    char buf[32];
    switch (n.kind) {
      case Number::Kind::UInt: place(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, n.uint).ptr - buf)); break;
      case Number::Kind::Int: place(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, n.sint).ptr - buf)); break;
      // The tree's own float form (shortest round trip, "100.0" for whole numbers).
      case Number::Kind::Float: place(nlohmann::json(n.real).dump()); break;
    }
  }
  void string(std::string&& s, std::size_t) {
    scratch_.clear();
    append_quoted(scratch_, s);
    place(scratch_);
  }
  void begin_array() { open(false); }
  void begin_object() { open(true); }
  void end_array(std::size_t) {
    Open& top = stack_[--depth_];
    top.text += ']';
    place(top.text);
  }
  void end_object(std::size_t) {
    Open& top = stack_[--depth_];
    if (top.in_order) {
      top.text += '}';
      place(top.text);
      return;
    }
    order_.resize(top.count);
    for (std::size_t i = 0; i < top.count; ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return top.members[a].key < top.members[b].key; });
    top.text = "{";
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (i) top.text += ',';
      append_quoted(top.text, top.members[order_[i]].key);
      top.text += ':';
      top.text += top.members[order_[i]].value;
    }
    top.text += '}';
    place(top.text);
  }
  bool key(std::string& key, std::size_t) {
    Open& top = stack_[depth_ - 1];
    if (top.in_order && top.count > 0) {
      const int order = key.compare(top.members[top.count - 1].key);
      if (order == 0) return false;
      if (order < 0) keep_apart(top);
    }
    if (!top.in_order) {
      if (top.count < kWalkUpTo) {
        for (std::size_t i = 0; i < top.count; ++i)
          if (top.members[i].key == key) return false;
      } else {
        if (top.keys.empty())
          for (std::size_t i = 0; i < top.count; ++i) top.keys.insert(top.members[i].key);
        if (!top.keys.insert(key).second) return false;
      }
    }
    if (top.members.size() <= top.count) top.members.emplace_back();
    Member& m = top.members[top.count];
    m.key = key;
    if (top.in_order) {
      if (top.count) top.text += ',';
      append_quoted(top.text, key);
      top.text += ':';
      m.from = top.text.size();
    }
    return true;
  }

 private:
  static constexpr std::size_t kWalkUpTo = 16;
  struct Member {
    std::string key;
    std::string value;      // once the object keeps its members apart
    std::size_t from = 0;   // while it does not: the value's place in the object's text
    std::size_t to = 0;
  };
  // One open array (its text so far) or object. An object is written straight into its text while its
  // keys come in ascending order (the usual case), and keeps its members apart, to be ordered when it
  // closes, from the first key out of order on.
  struct Open {
    bool object = false;
    bool in_order = true;
    std::size_t count = 0;
    std::string text;
    std::vector<Member> members;
    std::unordered_set<std::string> keys;
  };

  void open(bool object) {
    if (stack_.size() <= depth_) stack_.emplace_back();
    Open& o = stack_[depth_++];
    o.object = object;
    o.in_order = true;
    o.count = 0;
    o.keys.clear();
    o.text = object ? "{" : "[";
  }
  void keep_apart(Open& o) {
    for (std::size_t i = 0; i < o.count; ++i) o.members[i].value.assign(o.text, o.members[i].from, o.members[i].to - o.members[i].from);
    o.in_order = false;
  }
  // A complete value: the output when nothing is open, else the next element or member of the innermost.
  void place(std::string_view text) {
    if (depth_ == 0) {
      out_->append(text);
      return;
    }
    Open& top = stack_[depth_ - 1];
    if (!top.object) {
      if (top.count++) top.text += ',';
      top.text.append(text);
    } else if (top.in_order) {
      top.text.append(text);
      top.members[top.count++].to = top.text.size();
    } else {
      top.members[top.count++].value.assign(text);
    }
  }

  std::string* out_ = nullptr;
  std::vector<Open> stack_;  // kept from value to value, so their buffers are reused
  std::size_t depth_ = 0;
  std::vector<std::size_t> order_;
  std::string scratch_;
};

CompactReader::CompactReader() : writer_(std::make_unique<Writer>()) {}
CompactReader::~CompactReader() = default;

namespace {

// Thrown by the scan below at the first sign that the text is not already in its compact form.
struct NotCompact {};

// Reads the value at the cursor with the cursor's rules, throwing NotCompact as soon as its text
// differs from the compact form: white space, a string with an escape, a number the tree writes
// otherwise (-0, any fraction or exponent), or keys not in ascending order (which also covers a key
// given twice).
void scan_compact(Cursor& cursor) {
  struct Open {
    char closer;
    std::string_view last_key;
    bool has_key;
  };
  std::vector<Open> open;
  std::string scratch;
  auto here = [&] {
    const std::size_t before = cursor.offset();
    const int c = cursor.peek();
    if (cursor.offset() != before) throw NotCompact{};
    return c;
  };
  // A string that needs no decoding, so that the tree would write it as it stands.
  auto string_in_place = [&] {
    const std::string_view s = cursor.read_string_view(scratch);
    const std::string_view text = cursor.text();
    if (s.data() < text.data() || s.data() > text.data() + text.size()) throw NotCompact{};
    return s;
  };
  auto key = [&] {
    const int k = here();
    if (k < 0) cursor.fail_here("EOF while parsing an object");
    if (k != '"') cursor.fail_here("key must be a string");
    const std::string_view name = string_in_place();
    Open& top = open.back();
    if (top.has_key && !(top.last_key < name)) throw NotCompact{};
    top.last_key = name;
    top.has_key = true;
    if (here() != ':') throw NotCompact{};
    cursor.expect_colon();
  };
  for (;;) {
    const int c = here();
    switch (c) {
      case -1:
        cursor.fail_here("EOF while parsing a value");
      case '{':
        cursor.enter();
        cursor.advance();
        if (here() == '}') {
          cursor.advance();
          cursor.leave();
          break;
        }
        open.push_back({'}', {}, false});
        key();
        continue;
      case '[':
        cursor.enter();
        cursor.advance();
        if (here() == ']') {
          cursor.advance();
          cursor.leave();
          break;
        }
        open.push_back({']', {}, false});
        continue;
      case '"':
        string_in_place();
        break;
      case 't':
        cursor.read_literal("true");
        break;
      case 'f':
        cursor.read_literal("false");
        break;
      case 'n':
        cursor.read_literal("null");
        break;
      default: {
        if (c != '-' && (c < '0' || c > '9')) cursor.fail_here("expected value");
        const std::size_t start = cursor.offset();
        const Number n = cursor.read_number();
        if (n.kind == Number::Kind::Float || (n.kind == Number::Kind::UInt && cursor.text()[start] == '-')) throw NotCompact{};
      }
    }
    for (;;) {
      if (open.empty()) return;
      const char closer = open.back().closer;
      const int next = here();
      if (next != ',' && next != closer) throw NotCompact{};  // let the full reader name the fault
      const std::size_t at = cursor.offset();
      if (cursor.next_or_close(closer, closer == '}' ? "expected `,` or `}`" : "expected `,` or `]`")) {
        if (cursor.offset() != at + 1) throw NotCompact{};  // white space after the comma
        if (closer == '}') key();
        break;
      }
      open.pop_back();
      cursor.leave();
    }
  }
}

}  // namespace

void CompactReader::read(Cursor& cursor, std::string& out) {
  // Values mostly come compact already (a server writes them so): then the text itself is the answer.
  cursor.peek();
  const Cursor::Mark start = cursor.mark();
  try {
    scan_compact(cursor);
    out.append(cursor.text().substr(start.pos, cursor.offset() - start.pos));
    return;
  } catch (const NotCompact&) {
    cursor.rewind(start);
  }
  writer_->reset(out);
  cursor.read_value(*writer_);
}

void read_compact(Cursor& cursor, std::string& out) { CompactReader().read(cursor, out); }

}  // namespace brenvik::json
