#include "brenvik/json/parse.h"

#include <gtest/gtest.h>

namespace brenvik::json {
namespace {

std::string refusal(std::string_view text, const Options& options = {}) {
  try {
    parse(text, options);
  } catch (const ParseError& e) {
    return e.what();
  }
  return "accepted";
}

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
  EXPECT_EQ(parse("18446744073709551615").get<std::uint64_t>(), UINT64_MAX);
  EXPECT_TRUE(parse("18446744073709551616").is_number_float());
  EXPECT_EQ(parse(nested(128, true)).dump().size(), 256u);
}

TEST(JsonReader, OrderedTreesKeepTheTextOrder) {
  auto tree = parse_ordered(R"({"kind":"invoke","cmd":"x","args":{"z":1,"a":2}})");
  EXPECT_EQ(tree.dump(), R"({"kind":"invoke","cmd":"x","args":{"z":1,"a":2}})");
}

TEST(JsonReader, RefusalsNameTheFaultAndWhereItIs) {
  struct Case {
    std::string text;
    std::string error;
  };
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
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.error) << c.text.substr(0, 40);
}

TEST(JsonReader, LimitsAreSetPerUse) {
  EXPECT_EQ(refusal("[[[]]]", {.max_depth = 2}), "recursion limit exceeded at line 1 column 3");
  EXPECT_EQ(refusal("[[]]", {.max_depth = 2}), "accepted");
  EXPECT_EQ(refusal("[18446744073709551616]", {.exact_integers = true}), "number out of range at line 1 column 21");
  EXPECT_EQ(refusal("-9223372036854775809", {.exact_integers = true}), "number out of range at line 1 column 20");
}

TEST(JsonReader, LargeObjectsStillRefuseARepeatedKey) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  const std::string twice = text + "\"k3\":0}";
  text.back() = '}';
  EXPECT_EQ(parse_ordered(text).size(), 40u);
  EXPECT_EQ(parse(text).size(), 40u);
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
  Cursor cursor(R"([{"a":[1]}, "skip", {"b":2}])", {.max_depth = 3});
  ASSERT_EQ(cursor.peek(), '[');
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
  EXPECT_EQ(cursor.depth(), 0u);

  Cursor twice(R"({"a":{"k":1,"k":2}})");
  EXPECT_THROW(twice.skip_value(), ParseError);

  Cursor deep(R"([[[[1]]]])", {.max_depth = 3});
  deep.enter();
  deep.advance();
  EXPECT_THROW(deep.skip_value(), ParseError);
}

// The copy-free string read: a view of the text where nothing needs decoding, the decoded text
// otherwise, and exactly the refusals (and their positions) of the copying read.
TEST(JsonReader, StringViewsReadAsStringsDoWithoutACopyWhenTheyCan) {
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
    if (c.view.starts_with("refused: ")) EXPECT_EQ(copied, c.view) << c.text;
    else EXPECT_EQ(copied, c.view.substr(c.view.find(": ") + 2)) << c.text;
  }
}

}  // namespace
}  // namespace brenvik::json
