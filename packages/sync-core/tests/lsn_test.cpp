/*
 * Checks how log positions written as two hexadecimal halves around a slash become one 64-bit
 * number, and how two such texts compare. Both tests run a table of cases and print the offending
 * text on a mismatch.
 */
#include "brenvik/sync_core/lsn.h"

#include <gtest/gtest.h>

namespace brenvik::sync {
namespace {

TEST(Lsn, ParsesValidTextsAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> value;
  };
  // The left half is the upper 32 bits: 16/B2D3E90 gives 0x16 shifted left by 32 plus 0x0B2D3E90.
  // Each half is limited by its value, not its number of digits, so long runs of leading zeros
  // pass. One plus sign per half is accepted, and white space only around the whole text.
  const Case cases[] = {
      {"0/0", 0},
      {"16/B2D3E90", 0x160B2D3E90ull},
      {"ffffffff/FFFFFFFF", UINT64_MAX},
      {" 1/2 ", (1ull << 32) + 2},
      {"\t1/2\n", (1ull << 32) + 2},
      {"\u00a01/2\u3000", (1ull << 32) + 2},   // Unicode white space is trimmed too
      {"\u20001/2\u2029", (1ull << 32) + 2},
      {"+1/+2", (1ull << 32) + 2},
      {"00000000000000000000001/00000000000000000000002", (1ull << 32) + 2},
      {"1 /2", std::nullopt},
      {"-1/2", std::nullopt},
      {"1/-2", std::nullopt},
      {"+/1", std::nullopt},
      {"-/1", std::nullopt},
      {"1/", std::nullopt},
      {"/1", std::nullopt},
      {"12", std::nullopt},
      {"", std::nullopt},
      {"1/2/3", std::nullopt},
      {"100000000/0", std::nullopt},  // nine digits over 32 bits
      {"0/100000000", std::nullopt},
      {"10000000000000000/0", std::nullopt},  // over 64 bits while accumulating
      {"1/2x", std::nullopt},
      {"++1/2", std::nullopt},
      {"\u00851/2", (1ull << 32) + 2},
      {"\u200b1/2", std::nullopt},  // zero-width space is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(parse_lsn(c.text), c.value) << "text: [" << c.text << "]";
}

TEST(Lsn, OrdersByValueWithInvalidTextsFirst) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering want;
  };
  // Comparing as plain text would put "0/10" before "0/9"; by value it is 16 against 9. Texts that
  // do not parse, the empty one included, equal each other and sort below even 0/0.
  const Case cases[] = {
      {"0/9", "0/10", std::strong_ordering::less},
      {"2/0", "1/FFFFFFFF", std::strong_ordering::greater},
      {"1/0", "0/FFFFFFFF", std::strong_ordering::greater},
      {"", "garbage", std::strong_ordering::equal},
      {"", "0/0", std::strong_ordering::less},
      {"0/0", "nope", std::strong_ordering::greater},
      {"0/a", " 0/A ", std::strong_ordering::equal},
      {"+0/000A", "0/a", std::strong_ordering::equal},
  };
  for (const auto& c : cases) EXPECT_EQ(lsn_cmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace brenvik::sync
