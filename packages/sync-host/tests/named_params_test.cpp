/*
 * Pins down how named SQL parameters become positional ones and how JSON values become SQLite
 * arguments. The rewriter is checked on both the new SQL text and the list of values, which must
 * follow the order of the placeholders it replaced.
 */
#include <gtest/gtest.h>

#include "brenvik/sync_host/sql_ops.h"

using namespace brenvik::sync_host;

// A name used twice gives two values, and a missing name binds null. Names are read to their full
// length and match case exactly, so :_id9x does not fall back to :_id9 and :A is not :a. Double
// quotes, brackets and backticks do not shield a placeholder, unlike single quotes and comments.
// An unclosed literal or comment runs to the end of the text.
TEST(RewriteNamedParams, PlaceholdersOutsideLiteralsAndCommentsOnly) {
  const Json params = {{"a", 1}, {"b", "x"}, {"_id9", 2}, {"name", 3}};
  struct Case {
    const char* sql;
    const char* rewritten;
    Json values;
  } cases[] = {
      {"SELECT :a, :b", "SELECT ?, ?", {1, "x"}},
      {"SELECT :a + :a", "SELECT ? + ?", {1, 1}},
      {"UPDATE t SET v = :missing", "UPDATE t SET v = ?", {nullptr}},
      {"SELECT ':a'", "SELECT ':a'", Json::array()},
      {"SELECT 'it''s :a', :b", "SELECT 'it''s :a', ?", {"x"}},
      {"SELECT '', :a", "SELECT '', ?", {1}},
      {"SELECT 'open :a", "SELECT 'open :a", Json::array()},
      {"SELECT 1 -- :a\n, :b", "SELECT 1 -- :a\n, ?", {"x"}},
      {"SELECT 1 -- :a", "SELECT 1 -- :a", Json::array()},
      {"SELECT 5-:a", "SELECT 5-?", {1}},
      {"SELECT /* :a */ :b", "SELECT /* :a */ ?", {"x"}},
      {"SELECT /*/ :a */ :b", "SELECT /*/ :a */ ?", {"x"}},
      {"SELECT /* :a", "SELECT /* :a", Json::array()},
      {"SELECT 6/:a", "SELECT 6/?", {1}},
      {"SELECT :_id9x, :_id9", "SELECT ?, ?", {nullptr, 2}},
      {"SELECT :9, :", "SELECT :9, :", Json::array()},
      {"SELECT ::a", "SELECT :?", {1}},
      {"SELECT \":a\", [:b], `:name`", "SELECT \"?\", [?], `?`", {1, "x", 3}},
      {"SELECT ?, :a, ?", "SELECT ?, ?, ?", {1}},
      {"SELECT :A", "SELECT ?", {nullptr}},
      {"SELECT :b\xc3\xa9", "SELECT ?\xc3\xa9", {"x"}},
  };
  for (const auto& c : cases) {
    auto r = rewrite_named_params(c.sql, params);
    // A ? already in the SQL stays and adds no value: "SELECT ?, :a, ?" ends with three marks but
    // one value.
    EXPECT_EQ(r.sql, c.rewritten) << c.sql;
    EXPECT_EQ(Json(r.values), c.values) << c.sql;
  }
}

TEST(JsonValuesToSqliteArgs, EachJsonKindBindsAsTheTableSays) {
  // The integers sit on both sides of the signed 64-bit limit: 9223372036854775807 stays an
  // integer, and one more becomes a real. Booleans bind as 1 and 0, while arrays and objects bind
  // as compact JSON text with sorted keys.
  auto values = Json::parse(R"([null, true, false, 0, -9223372036854775808, 9223372036854775807,
      9223372036854775808, 18446744073709551615, 1.5, 2.0, 1e3, "s", "", [1, 2], {"b": [true], "a": null}])");
  auto args = json_values_to_sqlite_args(values.get<std::vector<Json>>());
  std::vector<SqlValue> expected = {nullptr,
                                    std::int64_t{1},
                                    std::int64_t{0},
                                    std::int64_t{0},
                                    std::int64_t{INT64_MIN},
                                    std::int64_t{INT64_MAX},
                                    9223372036854775808.0,
                                    18446744073709551615.0,
                                    1.5,
                                    2.0,
                                    1000.0,
                                    std::string("s"),
                                    std::string(""),
                                    std::string("[1,2]"),
                                    std::string(R"({"a":null,"b":[true]})")};
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same
  // position.
  ASSERT_EQ(args.size(), expected.size());
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(args[i], expected[i]) << values[i].dump();
}
