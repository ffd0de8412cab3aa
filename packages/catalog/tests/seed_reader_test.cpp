/*
 * Tests the seed readers and encode_tags without a database. Texts are written to temporary files,
 * read back through the public functions, and compared as records or as exact error messages. The
 * messages include the column, so a change in how the parser moves its cursor shows up here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "brenvik/catalog/seed.h"

namespace fs = std::filesystem;
using namespace brenvik::catalog;

namespace {

// Binary mode keeps "\r\n" and invalid bytes as given. The caller removes the file.
fs::path write_temp(const std::string& text) {
  std::random_device rd;
  auto p = fs::temp_directory_path() / ("brenvik-seed-" + std::to_string(rd()) + ".ndjson");
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

// The error text of reading `text` as products, or "" when it reads.
std::string product_error(const std::string& text) {
  auto p = write_temp(text);
  try {
    read_products_ndjson(p);
    fs::remove(p);
    return "";
  } catch (const SeedError& e) {
    // The file is removed on both paths. Other exception types are not caught, so a parser error
    // that was not turned into SeedError would fail the test.
    fs::remove(p);
    return e.what();
  }
}

const std::string kProduct =
    R"({"id":"p1","brand_id":"b1","subcategory_id":"s1","name":"Crème","normalized_name":"creme","slug":"creme","tags":["a","b"],"last_updated_at":"t"})";

}  // namespace

// Covers blank lines, CRLF, white space around a line, a last line without a newline, and an
// unknown field with nested content that must be skipped.
TEST(SeedReader, ReadsObjectAndArrayLinesSkippingBlankOnes) {
  auto p = write_temp("\n   \n" + kProduct + "\r\n\t" +
                      R"(["p2","b1","s1","Name \"q\" \u00e9\ud83d\ude00","n","slug2",[],"t"])" + "  \r\n" +
                      R"({"extra":{"nested":[1,{"x":null}],"n":-1.5e3},"id":"p3","brand_id":"b","subcategory_id":"s","name":"n","normalized_name":"n","slug":"s3","tags":["x"],"last_updated_at":"t"})");
  auto products = read_products_ndjson(p);
  fs::remove(p);
  ASSERT_EQ(products.size(), 3u);
  EXPECT_EQ(products[0].name, "Crème");
  EXPECT_EQ(products[0].tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(products[1].name, "Name \"q\" \xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_TRUE(products[1].tags.empty());
  EXPECT_EQ(products[2].id, "p3");
}

TEST(SeedReader, TheFirstInvalidLineStopsTheReadingWithItsReasonAndColumn) {
  const std::string no_tags =
      R"({"id":"p1","brand_id":"b1","subcategory_id":"s1","name":"n","normalized_name":"n","slug":"s","last_updated_at":"t"})";
  // Columns are 1-based and point at the character where reading stopped: in {"id":5} the 5 is the
  // seventh. A missing field is noticed after the closing brace, so its column is the line's
  // length. In the deep nesting case, 9 characters precede the brackets, so column 137 is the
  // 128th bracket. The last two cases show that skipped values are still checked for duplicate
  // keys and number range.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {no_tags, "missing field `tags` at line 1 column " + std::to_string(no_tags.size())},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 16"},
      {R"({"id":5})", "invalid type: number, expected a string at line 1 column 7"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 7"},
      {R"(["p","b","s","n","n","s",[],"t","extra"])", "trailing elements: invalid length, expected 8 elements at line 1 column 32"},
      {R"(["p","b"])", "invalid length 2, expected 8 elements at line 1 column 9"},
      {kProduct + " x", "trailing characters at line 1 column " + std::to_string(kProduct.size() + 2)},
      {"\xef\xbb\xbf" + kProduct, "invalid type: unexpected character, expected a record at line 1 column 1"},
      {R"({"id":"p","tags":["a",1]})", "invalid type: number, expected a string at line 1 column 23"},
      {R"({"id":"unterminated)", "EOF while parsing a string at line 1 column 19"},
      {kProduct + "\n" + no_tags + "\n{broken", "missing field `tags` at line 1 column " + std::to_string(no_tags.size())},
      {"\"just a string\"", "invalid type: string, expected a record at line 1 column 1"},
      {R"({"extra":)" + std::string(200000, '['), "recursion limit exceeded at line 1 column 137"},
      {R"({"extra":{"a":1,"a":2},"id":"p"})", "duplicate field `a` at line 1 column 19"},
      {R"({"extra":1e999})", "number out of range at line 1 column 14"},
  };
  // Cut to 80 characters because one of the texts is over 200000 long.
  for (const auto& c : cases) EXPECT_EQ(product_error(c.text), c.error) << c.text.substr(0, 80);
}

TEST(SeedReader, FilesThatCannotBeReadNameTheirPath) {
  auto missing = fs::temp_directory_path() / "brenvik-no-such-seed.ndjson";
  try {
    read_brands_ndjson(missing);
    FAIL();
  } catch (const SeedError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to read " + missing.string() + ": No such file or directory");
  }
  // The byte ff cannot occur in UTF-8, so the file is refused before the unfinished JSON matters.
  auto bad = write_temp("{\"id\":\"\xff\"}");
  try {
    read_brands_ndjson(bad);
    FAIL();
  } catch (const SeedError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to read " + bad.string() + ": stream did not contain valid UTF-8");
  }
  fs::remove(bad);
  auto empty = write_temp("\n \n");
  // A file of blank lines is a valid seed with no records, not an error.
  EXPECT_TRUE(read_brands_ndjson(empty).empty());
  fs::remove(empty);
}

TEST(SeedReader, TagsAreEncodedAsCompactJson) {
  EXPECT_EQ(encode_tags({"a", "b"}), R"(["a","b"])");
  EXPECT_EQ(encode_tags({}), "[]");
  EXPECT_EQ(encode_tags({"say \"hi\"", "back\\slash", "line\nfeed", std::string("\x01", 1), "é"}),
            R"(["say \"hi\"","back\\slash","line\nfeed","\u0001","é"])");
}
