/*
 * Checks which program arguments yield a deep link: exactly one argument after the program name,
 * starting with a configured scheme and its colon in either letter case, and holding no space. The
 * link comes back spelled as it was given; the other rows expect nullopt.
 */
#include "brenvik/shell/deep_link.h"

#include <gtest/gtest.h>

namespace brenvik::shell {
namespace {

TEST(DeepLink, OnlyASingleLinkOfOurSchemeCounts) {
  const std::vector<std::string> schemes{"com.brenvik.pos"};
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  } cases[] = {
      {{"brenvik-pos", "com.brenvik.pos://auth?code=1"}, "com.brenvik.pos://auth?code=1"},
      {{"brenvik-pos", "com.brenvik.pos:pair/42"}, "com.brenvik.pos:pair/42"},
      {{"brenvik-pos", "COM.Brenvik.POS://x"}, "COM.Brenvik.POS://x"},
      {{"brenvik-pos"}, std::nullopt},
      {{}, std::nullopt},
      {{"brenvik-pos", "com.brenvik.pos://a", "com.brenvik.pos://b"}, std::nullopt},
      {{"brenvik-pos", "--flag", "com.brenvik.pos://a"}, std::nullopt},
      {{"brenvik-pos", "https://example.com/"}, std::nullopt},
      {{"brenvik-pos", "com.brenvik.posx://a"}, std::nullopt},
      {{"brenvik-pos", "com.brenvik.pos"}, std::nullopt},  // no scheme at all
      {{"brenvik-pos", "/home/u/com.brenvik.pos:x"}, std::nullopt},
      {{"brenvik-pos", ""}, std::nullopt},
      {{"brenvik-pos", "com.brenvik.pos://a b"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets keep the arguments apart in the failure text and make an empty one visible: the row
    // with an empty argument prints [brenvik-pos][].
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(deep_link_from_args(c.args, schemes), c.link) << shown;
  }
}

}  // namespace
}  // namespace brenvik::shell
