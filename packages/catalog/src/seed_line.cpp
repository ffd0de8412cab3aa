/*
 * Parses one seed line, written either as an object with named fields or as an array in field
 * order, into values ordered like the field list. parse_seed_line builds a LineParser for the
 * line; record() picks the form by the first character, and both forms read their fields through
 * value(). The forms share one cursor, which moves forward through the text, so a method must
 * leave it just past what it has read. Refusals leave the cursor as json::ParseError and are
 * turned into SeedError at the entry point.
 */
#include "seed_line.h"

#include <optional>

#include "brenvik/catalog/seed.h"
#include "brenvik/json/cursor.h"

namespace brenvik::catalog::detail {
namespace {

// A record's fields straight from the text, on the shared strict cursor: strings, escapes, skipped
// values and nesting follow its rules, and every refusal names the column it stopped at.
class LineParser {
 public:
  LineParser(std::string_view text, const std::vector<FieldDef>& fields) : cur_(text), fields_(fields) {}

  std::vector<FieldValue> record() {
    std::vector<FieldValue> values;
    const int c = cur_.peek();
    if (c == '{') values = object_form();
    else if (c == '[') values = array_form();
    else if (c < 0) fail("EOF while parsing a value");
    else fail("invalid type: " + describe() + ", expected a record");
    // Reached once the record is closed, so an object with a missing field reports that before any
    // text behind it.
    if (cur_.peek() >= 0) fail("trailing characters");
    return values;
  }

 private:
  json::Cursor cur_;
  const std::vector<FieldDef>& fields_;

  // Marked noreturn so that callers can carry on after a check without a dummy value or return.
  [[noreturn]] void fail(const std::string& reason) { cur_.fail_here(reason); }

  std::vector<FieldValue> object_form() {
    cur_.enter();
    cur_.advance();  // {
    // One slot per expected field lets keys come in any order, while the result still follows
    // `fields_`. An empty slot means the field has not been seen.
    std::vector<std::optional<FieldValue>> found(fields_.size());
    if (cur_.peek() == '}') {
      cur_.advance();
    } else {
      for (;;) {
        const int k = cur_.peek();
        if (k != '"') fail(k < 0 ? "EOF while parsing an object" : "key must be a string");
        const std::string key = cur_.read_string();
        cur_.expect_colon();
        // The result is dropped: the call moves the cursor past white space to the value, which is
        // where skip_value starts and where a duplicate is reported.
        cur_.peek();
        std::size_t i = 0;
        while (i < fields_.size() && key != fields_[i].name) ++i;
        // Unknown keys are passed over, whatever their value, so a seed line may carry extra
        // fields.
        if (i == fields_.size()) {
          cur_.skip_value();
        } else {
          if (found[i]) fail("duplicate field `" + key + "`");
          found[i] = value(fields_[i].kind);
        }
        const int c = cur_.peek();
        if (c == ',') {
          cur_.advance();
          continue;
        }
        if (c == '}') {
          cur_.advance();
          break;
        }
        fail(c < 0 ? "EOF while parsing an object" : "expected `,` or `}`");
      }
    }
    cur_.leave();
    std::vector<FieldValue> values;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // The first gap in list order is the one reported. A field holding null does not get this
      // far, since value() refuses it as a wrong type.
      if (!found[i]) fail(std::string("missing field `") + fields_[i].name + "`");
      values.push_back(std::move(*found[i]));
    }
    return values;
  }

  std::vector<FieldValue> array_form() {
    cur_.enter();
    cur_.advance();  // [
    std::vector<FieldValue> values;
    const std::string expected = "expected " + std::to_string(fields_.size()) + " elements";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // Catches a short array before the comma check, so ["p","b"] against 8 fields reports
      // "invalid length 2" at the closing bracket.
      if (cur_.peek() == ']') fail("invalid length " + std::to_string(i) + ", " + expected);
      if (i > 0) {
        const int c = cur_.peek();
        if (c != ',') fail(c < 0 ? "EOF while parsing a list" : "expected `,`");
        cur_.advance();
        cur_.peek();
      }
      values.push_back(value(fields_[i].kind));
    }
    const int c = cur_.peek();
    // A comma after the last field lands here too, with or without a further element behind it.
    if (c != ']') fail(c < 0 ? "EOF while parsing a list" : "trailing elements: invalid length, " + expected);
    cur_.advance();
    cur_.leave();
    return values;
  }

  FieldValue value(FieldKind kind) {
    if (kind == FieldKind::Text) {
      if (cur_.peek() != '"') fail("invalid type: " + describe() + ", expected a string");
      return cur_.read_string();
    }
    if (cur_.peek() != '[') fail("invalid type: " + describe() + ", expected a list of strings");
    cur_.enter();
    cur_.advance();
    std::vector<std::string> list;
    if (cur_.peek() != ']') {
      for (;;) {
        if (cur_.peek() != '"') fail("invalid type: " + describe() + ", expected a string");
        list.push_back(cur_.read_string());
        const int c = cur_.peek();
        if (c == ',') {
          cur_.advance();
          continue;
        }
        if (c == ']') break;
        fail(c < 0 ? "EOF while parsing a list" : "expected `,` or `]`");
      }
    }
    // Both the empty and the filled list arrive with the cursor on the closing bracket.
    cur_.advance();
    cur_.leave();
    return list;
  }

  // Names the next value by its first character alone, without reading the rest; anything starting
  // with t counts as a boolean.
  std::string describe() {
    const int c = cur_.peek();
    switch (c) {
      case '"': return "string";
      case '{': return "map";
      case '[': return "sequence";
      case 't':
      case 'f': return "boolean";
      case 'n': return "null";
      case -1: return "end of line";
      default: return (c == '-' || (c >= '0' && c <= '9')) ? "number" : "unexpected character";
    }
  }
};

}  // namespace

std::vector<FieldValue> parse_seed_line(std::string_view line, const std::vector<FieldDef>& fields) {
  try {
    return LineParser(line, fields).record();
  } catch (const json::ParseError& e) {
    // Keeps the message, column included, and changes the type, so callers of the readers have one
    // exception type to catch.
    throw SeedError(e.what());
  }
}

}  // namespace brenvik::catalog::detail
