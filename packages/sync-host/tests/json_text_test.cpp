/*
 * Holds the hand-written JSON text writers to the JSON library's output, which serves as the
 * reference. The first test covers strings, integers and reals; the second covers the string
 * writer that validates UTF-8 while it writes and reports bad input with a null pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "brenvik/sync_host/json_text.h"
#include "brenvik/sync_host/sql_ops.h"

using namespace brenvik::sync_host;

namespace {
// What the page received before rows were written out directly: the JSON library's own text.
std::string library_text(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

TEST(JsonText, ValuesAreWrittenExactlyAsTheJsonLibraryWritesThem) {
  // The explicit length of 10 keeps the text after the embedded NUL, which a plain literal would
  // cut off.
  for (std::string s : std::initializer_list<std::string>{"", "plain", "quote \" back \\ slash /", "\b\f\n\r\t", std::string("nul \0 byte", 10),
                        "\x01\x1f\x7f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\xab", "\xe2\x80\xa8 line sep"}) {
    std::string out;
    append_json_string(out, s);
    EXPECT_EQ(out, library_text(Json(s))) << s;
  }
  // Covers changes in digit count and sign, and both ends of the range; the minimum has no
  // positive counterpart in 64 bits, so negating it first would overflow.
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{42}, std::int64_t{9}, std::int64_t{10},
                         std::int64_t{-99}, std::int64_t{100}, std::int64_t{1000000000000000000},
                         std::int64_t{-999999999999999999}, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()}) {
    std::string out;
    append_json_integer(out, i);
    EXPECT_EQ(out, library_text(Json(i)));
  }
  // Includes negative zero, the magnitudes around 1e15 to 1e17 and the extremes of double.
  for (double d : {0.0, -0.0, 2.0, -1.5, 0.1, 1.25, 12.99, -0.05, 0.0001, 1e-5, 1.5e-7, 999999999999999.0, 1e15, 1e16,
                   1e17, 123456789012345678.0, 1125899906842.625,
                   12345.678901234567, std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::lowest()}) {
    std::string out;
    append_json_real(out, d);
    EXPECT_EQ(out, library_text(Json(d))) << d;
  }
  // A sweep over values with few decimals, the ones written without the general algorithm.
  for (int i = -200000; i <= 200000; i += 7)
    for (double scale : {1.0, 0.1, 0.01, 0.001, 0.0001, 1e-5, 1e6, 1e9}) {
      // Scaling gives values such as -200000 * 0.01, near -2000, with the rounding noise of real
      // arithmetic. ASSERT stops at the first mismatch instead of printing thousands.
      double d = i * scale;
      std::string out;
      append_json_real(out, d);
      ASSERT_EQ(out, library_text(Json(d))) << i << " * " << scale;
    }
  // JSON has no infinity or NaN, so null is expected.
  for (double d : {INFINITY, -INFINITY, NAN}) {
    std::string out;
    append_json_real(out, d);
    EXPECT_EQ(out, "null");
  }
}

TEST(JsonText, TextIsCheckedAsUtf8WhileItIsWritten) {
  // The buffer gets the writer's stated maximum, and the returned end pointer gives the length
  // used. The 100 control characters below test that bound: each becomes six characters, 602 with
  // the quotes.
  auto write = [](std::string_view s) -> std::optional<std::string> {
    std::string buf(max_json_string_text(s.size()), '\0');
    char* end = write_json_utf8_string(buf.data(), s);
    if (!end) return std::nullopt;
    return buf.substr(0, static_cast<std::size_t>(end - buf.data()));
  };
  for (std::string s : {std::string(), std::string("plain"), std::string("quote \" back \\ slash /\b\f\n\r\t"),
                        std::string("nul \0 \x01\x1f\x7f", 9), std::string("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\xab"),
                        std::string("\xef\xbf\xbf \xf4\x8f\xbf\xbf \xed\x9f\xbf \xee\x80\x80"),
                        std::string(100, '\x1f'), std::string("eight by eight, \"quoted\" \\ \x1f ~\x7f caf\xc3\xa9 longer still")})
    EXPECT_EQ(write(s), library_text(Json(s))) << s;
  // Covers stray and cut-off bytes, overlong forms, surrogates (ED A0 80) and values past U+10FFFF
  // (F4 90 80 80). In the last entries the fault follows plain text, so a fast path over ASCII
  // must still catch it.
  for (std::string s : {"\xff", "\x80", "a\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xed\xa0\x80",
                        "\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xe2\x82", "\xe2\x28\xa1",
                        "ok then \xc3\x28", "sixteen plain by\xff", "long plain text, then \xe2\x82"})
    EXPECT_EQ(write(s), std::nullopt) << "not UTF-8: " << Json(s).dump(-1, ' ', true, Json::error_handler_t::replace);
}
