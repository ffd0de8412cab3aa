/*
 * Checks the readers against each other and against nlohmann's parser: trees, string views and
 * compact text must agree on accepted input, and refusals must match in both wording and position.
 * Most tests run a table of texts through a small helper that turns a thrown ParseError into a
 * string, so that success and failure are compared in the same way. Others walk a cursor by hand
 * to check that depth and repeated keys are still watched when values are read one at a time.
 */
#include "brenvik/json/compact.h"
#include "brenvik/json/parse.h"

#include <gtest/gtest.h>

namespace brenvik::json {
namespace {

// Gives the refusal's full message, or "accepted" when the text parses, so one comparison covers
// both outcomes.
std::string refusal(std::string_view text, const Options& options = {}) {
  try {
    parse(text, options);
  } catch (const ParseError& e) {
    return e.what();
  }
  return "accepted";
}

// Left unclosed, the text shows that the depth limit strikes before the end of the text is
// reached.
std::string nested(std::size_t levels, bool closed) {
  std::string text(levels, '[');
  if (closed) text.append(levels, ']');
  return text;
}

TEST(JsonReader, ReadsWhatTheLenientParserReads) {
  const char* texts[] = {
      R"({"a":[1,-2,3.5,-0.0,1e-3,true,false,null,"x"],"b":{"c":{}},"d":[]})",
      R"( [ "\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "caf\u00c3", "é€😀" ] )",
      "18446744073709551615", "-9223372036854775808", "18446744073709551616", "-0", "1e-400",
      R"({"z":1,"a":2})",
  };
  for (const char* text : texts) EXPECT_EQ(parse(text), nlohmann::json::parse(text)) << text;
  // Tree equality compares numbers by value across kinds, so these two lines pin down what it
  // would miss: the largest 64-bit integer stays exact, and one more becomes a double.
  EXPECT_EQ(parse("18446744073709551615").get<std::uint64_t>(), UINT64_MAX);
  EXPECT_TRUE(parse("18446744073709551616").is_number_float());
  // 128 levels is exactly the default limit; 128 opening and 128 closing brackets give 256
  // characters.
  EXPECT_EQ(parse(nested(128, true)).dump().size(), 256u);
}

TEST(JsonReader, OrderedTreesKeepTheTextOrder) {
  // "z" comes before "a" and "kind" before "cmd", so a tree that sorted its keys would write a
  // different text.
  auto tree = parse_ordered(R"({"kind":"invoke","cmd":"x","args":{"z":1,"a":2}})");
  EXPECT_EQ(tree.dump(), R"({"kind":"invoke","cmd":"x","args":{"z":1,"a":2}})");
}

TEST(JsonReader, RefusalsNameTheFaultAndWhereItIs) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Columns count bytes from 1. A repeated key is reported at its closing quote: in the first case
  // the second "a" spans columns 8 to 10. An enclosing object uses up a level too, so in the fifth
  // case the 128th bracket is already the 129th level, at column 5 + 128 = 133.
  const Case cases[] = {
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
      {R"([{"kind":"usb"},{"kind":"usb","x":{},"kind":"network"}])", "duplicate field `kind` at line 1 column 43"},
      {nested(129, true), "recursion limit exceeded at line 1 column 129"},
      {nested(60000, false), "recursion limit exceeded at line 1 column 129"},
      {"{\"a\":" + nested(128, false), "recursion limit exceeded at line 1 column 133"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"ab\xc3\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\u12g4")", "invalid escape at line 1 column 6"},
      {R"("\q")", "invalid escape at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.5e309]", "number out of range at line 1 column 9"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"nul!", "expected ident at line 1 column 4"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\n  \"a\": [1", "EOF while parsing a list at line 2 column 9"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
  };
  // The cut to 40 characters keeps the 60000-bracket text out of a failure's output.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.error) << c.text.substr(0, 40);
}

TEST(JsonReader, LimitsAreSetPerUse) {
  EXPECT_EQ(refusal("[[[]]]", {.max_depth = 2}), "recursion limit exceeded at line 1 column 3");
  EXPECT_EQ(refusal("[[]]", {.max_depth = 2}), "accepted");
  // The position is the last digit of the number: one bracket and twenty digits make column 21.
  // Without exact_integers both numbers would be read as doubles.
  EXPECT_EQ(refusal("[18446744073709551616]", {.exact_integers = true}), "number out of range at line 1 column 21");
  EXPECT_EQ(refusal("-9223372036854775809", {.exact_integers = true}), "number out of range at line 1 column 20");
}

// Forty keys take the ordered builder past its walk of sixteen. The repeated "k3" is among the
// first sixteen, so it is caught only if the set was filled with the members already there.
TEST(JsonReader, LargeObjectsStillRefuseARepeatedKey) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // Built before the next line turns the trailing comma into the closing brace, since the extra
  // member needs that comma.
  const std::string twice = text + "\"k3\":0}";
  text.back() = '}';
  EXPECT_EQ(parse_ordered(text).size(), 40u);
  EXPECT_EQ(parse(text).size(), 40u);
  // The unary plus turns each lambda into a plain function pointer, giving both the one type the
  // list needs.
  for (auto read : {+[](std::string_view t) { (void)parse(t); }, +[](std::string_view t) { (void)parse_ordered(t); }})
    EXPECT_THROW(read(twice), ParseError);
}

TEST(JsonReader, TryParseGivesTheRefusalAsAValue) {
  std::string error;
  EXPECT_FALSE(try_parse(R"({"a":1,"a":1})", &error));
  EXPECT_EQ(error, "duplicate field `a` at line 1 column 10");
  EXPECT_EQ(try_parse("[1]"), nlohmann::json::array({1}));
}

TEST(JsonReader, ACursorReadsValuesInsideTextItWalksByHand) {
  // The limit is just enough: the outer array, entered by hand, is level 1, and {"a":[1]} takes
  // levels 2 and 3.
  Cursor cursor(R"([{"a":[1]}, "skip", {"b":2}])", {.max_depth = 3});
  ASSERT_EQ(cursor.peek(), '[');
  // A caller that walks a container itself must count the level with enter, step over the bracket
  // with advance, and call leave once next_or_close has consumed the closer.
  cursor.enter();
  cursor.advance();
  EXPECT_EQ(read_tree(cursor), nlohmann::json::parse(R"({"a":[1]})"));
  ASSERT_TRUE(cursor.next_or_close(']', "expected `,` or `]`"));
  cursor.skip_value();
  ASSERT_TRUE(cursor.next_or_close(']', "expected `,` or `]`"));
  EXPECT_EQ(read_ordered_tree(cursor).dump(), R"({"b":2})");
  EXPECT_FALSE(cursor.next_or_close(']', "expected `,` or `]`"));
  cursor.leave();
  cursor.expect_end();
  // Back at zero, so the tree reads and the skip gave up every level they took.
  EXPECT_EQ(cursor.depth(), 0u);

  // Skipping builds nothing, yet a repeated key inside the skipped value is still refused.
  Cursor twice(R"({"a":{"k":1,"k":2}})");
  EXPECT_THROW(twice.skip_value(), ParseError);

  // Three arrays remain after the first bracket, which would fit a limit of 3 by themselves; the
  // level entered by hand makes the innermost one the fourth.
  Cursor deep(R"([[[[1]]]])", {.max_depth = 3});
  deep.enter();
  deep.advance();
  EXPECT_THROW(deep.skip_value(), ParseError);
}

// The copy-free string read: a view of the text where nothing needs decoding, the decoded text
// otherwise, and exactly the refusals (and their positions) of the copying read.
TEST(JsonReader, StringViewsReadAsStringsDoWithoutACopyWhenTheyCan) {
  // Runs one of the two string reads and labels the result of the view read by where its bytes
  // live, so a needless copy shows up as a failure. The copying read carries no label.
  auto outcome = [](std::string_view text, bool view) {
    Cursor cursor(text);
    std::string scratch;
    try {
      if (!view) return cursor.read_string();
      std::string_view s = cursor.read_string_view(scratch);
      const bool in_text = s.data() >= text.data() && s.data() <= text.data() + text.size();
      return std::string(in_text ? "in text: " : "decoded: ") + std::string(s);
    } catch (const ParseError& e) {
      return std::string("refused: ") + e.what();
    }
  };
  struct Case {
    std::string text;
    std::string view;
  };
  // Valid multi-byte characters stay in place; a single escape anywhere moves the whole string to
  // the scratch buffer. The unfinished "a\tb fails after that switch, and its position still
  // counts from the start of the text.
  const Case cases[] = {
      {R"("plain")", "in text: plain"},
      {R"("")", "in text: "},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", "in text: caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {R"("a\"b\\c\u00e9\u0000d")", std::string("decoded: a\"b\\c\xc3\xa9") + '\0' + "d"},
      {"\"\xc3\xa9\\n\"", "decoded: \xc3\xa9\n"},
      {"\"ab", "refused: EOF while parsing a string at line 1 column 3"},
      {"\"a\\tb", "refused: EOF while parsing a string at line 1 column 5"},
      {"\"a\x01\"", "refused: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xc3\xa9\xff\"", "refused: invalid unicode code point at line 1 column 4"},
      {R"("x\ud800")", "refused: unexpected end of hex escape at line 1 column 9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.text, true), c.view) << c.text;
    const std::string copied = outcome(c.text, false);
    // Refusals must match whole. For accepted strings the label is cut off after its ": " first,
    // leaving the bare text to compare.
    if (c.view.starts_with("refused: ")) EXPECT_EQ(copied, c.view) << c.text;
    else EXPECT_EQ(copied, c.view.substr(c.view.find(": ") + 2)) << c.text;
  }
}

// The compact text written while reading is byte for byte what the tree writes, and the refusals are
// the tree reader's; one reader is used for every text, so its reused buffers are exercised too.
TEST(JsonReader, CompactTextIsWhatTheTreeWrites) {
  // The tree sorts its keys by byte value, so "B" comes before "a" and "k10" before "k2". The
  // texts therefore mix objects already in that order with ones that must be reordered, at the top
  // level and deeper down.
  const std::string texts[] = {
      R"({"b":[1,{"d":null,"c":"x\u0001"}],"a":1.50,"e":"\u00e9","a2":-0,"a1":-0.0})",
      R"( [ true , false , null , "", [], {}, [[]], {"":{}} ] )",
      R"({"z":1e2,"y":1E-7,"x":123456789012345678901234567890,"w":-9223372036854775808,"v":18446744073709551615})",
      R"({"s":"q\"b\\s\/ \b\f\n\r\t\u007f\u0080 é€😀 \ud83d\ude00"})",
      R"({"B":1,"a":2,"A":3,"b":{"é":1,"e":2,"~":3,"aa":4,"a":5}})",
      R"({"a":1,"c":{"x":[1,{"q":2,"p":3}]},"b":2,"d":[{"b":1,"a":2}]})",  // in order, then not
      // Already compact (copied as it stands), and nearly so (written afresh).
      R"({"a":[1,-2,"xé",true,null,{}],"b":{"c":[]},"é":"€"})",
      R"({"a":[1, 2]})", R"({"a":[1,2] })", R"({"a" :1})", R"({"a":-0})", R"({"a":1.5})", R"({"a":"\/"})",
      R"({"b":1,"a":2})", R"([{"a":1},{"b":2,"a":1}])", R"({"":1,"a":{"":2}})",
      R"("just a string")",
      R"(-12.5e+3)",
      R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k17":17,"k18":18})",
  };
  CompactReader reader;
  for (const auto& text : texts) {
    Cursor cursor(text);
    // The leading "<" shows that the reader appends to `out` and keeps what was there.
    std::string out = "<";
    reader.read(cursor, out);
    // The -1 asks for no line breaks or indentation, and the false keeps characters such as é as
    // they are instead of writing escapes.
    EXPECT_EQ(out, "<" + parse(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << text;
  }
  // Several faults come only after a stretch that was fine, such as "k3" repeated after seventeen
  // keys, so the reader has work in progress when it must refuse.
  const std::string refused[] = {
      R"({"a":{"k":1,"k":2}})",
      R"({"a":1,"b":{"c":2},"a":3})",
      R"({"a":1,"b":2,"b":3})",
      R"({"a":[1,2],})",
      R"({"a":[1,2]x)",
      R"({"a":[1,2)",
      "[\"a\",\"\xc3\"]",
      R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k17":17,"k3":18})",
      nested(129, true),
      R"([1e400])",
      "[\"\xc3\"]",
  };
  for (const auto& text : refused) {
    // The same reader goes on after each throw, so what a refused text left behind must not affect
    // the next one.
    Cursor cursor(text);
    std::string out;
    std::string error = "accepted";
    try {
      reader.read(cursor, out);
    } catch (const ParseError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, refusal(text)) << text;
  }
}

}  // namespace
}  // namespace brenvik::json
