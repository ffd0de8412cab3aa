/*
 * Checks where with_policy_meta puts a Content-Security-Policy meta tag into a page: right after
 * the opening head tag, or after a charset meta when that comes first in the head. A page without
 * a head, or one that already carries such a tag, comes back unchanged.
 */
#include "brenvik/shell/page_policy.h"

#include <gtest/gtest.h>

namespace brenvik::shell {
namespace {

constexpr std::string_view kMeta = R"(<meta http-equiv="Content-Security-Policy" content="script-src 'self' 'sha256-a+b/c='">)";

TEST(PagePolicyMeta, AtTheTopOfTheHeadBeforeAnythingItLoads) {
  struct Case {
    std::string_view page, expected;
  } cases[] = {
      {"<html><head><script src=/a.js></script></head></html>",
       "<html><head>%<script src=/a.js></script></head></html>"},
      {"<HTML><HEAD lang=en>\n<title>x</title></HEAD>", "<HTML><HEAD lang=en>%\n<title>x</title></HEAD>"},
      // <header> in the body is not the head.
      {"<html><header>x</header><head></head>", "<html><header>x</header><head>%</head>"},
      {"<head>\n  <meta charset=\"UTF-8\" />\n  <script src=/a.js></script></head>",
       "<head>\n  <meta charset=\"UTF-8\" />%\n  <script src=/a.js></script></head>"},
      {"<head><meta name=x><meta charset=utf-8></head>", "<head>%<meta name=x><meta charset=utf-8></head>"},
      {"<p>no head</p>", "<p>no head</p>"},
      {R"(<head><meta http-equiv="content-security-policy" content="x"></head>)",
       R"(<head><meta http-equiv="content-security-policy" content="x"></head>)"},
  };
  for (const auto& c : cases) {
    std::string expected(c.expected);
    // A percent sign in the expected text marks the place of kMeta; rows without one expect the
    // page back as it was.
    if (auto at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, kMeta);
    EXPECT_EQ(with_policy_meta(c.page, "script-src 'self' 'sha256-a+b/c='"), expected) << c.page;
  }
}

// Each special character is escaped exactly once: the ampersand that begins the entity for a quote
// must not be escaped in its turn.
TEST(PagePolicyMeta, PolicyIsEscapedForTheAttribute) {
  EXPECT_EQ(with_policy_meta("<head></head>", R"(a "b" <c> & d)"),
            R"(<head><meta http-equiv="Content-Security-Policy" content="a &quot;b&quot; &lt;c&gt; &amp; d"></head>)");
}

}  // namespace
}  // namespace brenvik::shell
