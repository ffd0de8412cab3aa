#include "brenvik/shell/navigation.h"

#include <gtest/gtest.h>

namespace brenvik::shell {
namespace {

constexpr auto Nav = NavigationKind::Navigation;
constexpr auto New = NavigationKind::NewWindow;
constexpr auto Stay = NavigationVerdict::Stay;
constexpr auto Browser = NavigationVerdict::OpenInBrowser;
constexpr auto Refuse = NavigationVerdict::Refuse;

const char* name(NavigationVerdict v) {
  return v == Stay ? "stay" : v == Browser ? "browser" : "refuse";
}

TEST(NavigationPolicy, WindowsStayOnTheApplicationAndHttpsGoesToTheBrowser) {
  const NavigationPolicy policy("brenvik", "^https://");
  struct Case {
    const char* url;
    NavigationKind kind;
    NavigationVerdict verdict;
  } cases[] = {
      // The application's own pages, however they are reached.
      {"brenvik://localhost/index.html", Nav, Stay},
      {"brenvik://localhost/dashboard?tab=products#top", Nav, Stay},
      {"brenvik://localhost/", Nav, Stay},
      {"BRENVIK://LOCALHOST/signin", Nav, Stay},
      // ... but never in a new window.
      {"brenvik://localhost/dashboard", New, Refuse},
      {"about:blank", New, Refuse},
      // The same scheme on another host, or with credentials or a port, is another origin.
      {"brenvik://evil/index.html", Nav, Refuse},
      {"brenvik://localhost@evil/index.html", Nav, Refuse},
      {"brenvik://localhost:8080/index.html", Nav, Refuse},
      {"brenvik://localhostx/", Nav, Refuse},
      {"brenvikx://localhost/", Nav, Refuse},
      // https leaves for the system browser, from a link or a new window alike.
      {"https://shop.example/terms", Nav, Browser},
      {"https://shop.example/terms", New, Browser},
      {"https://127.0.0.1:8443/privacy?v=2", New, Browser},
      // The open rule is the shell's: case-sensitive, https only.
      {"HTTPS://shop.example/terms", Nav, Refuse},
      {"http://shop.example/terms", Nav, Refuse},
      {"http://shop.example/terms", New, Refuse},
      {"http://127.0.0.1:3000/", Nav, Refuse},
      {"https://shop.example/a b", Nav, Refuse},
      {"https://shop.example/\\..\\x", New, Refuse},
      // The media scheme serves pictures to pages; it is not a page to go to.
      {"brenvik-media://localhost/product/1.webp", Nav, Refuse},
      {"brenvik-media://localhost/product/1.webp", New, Refuse},
      // Everything else.
      {"file:///etc/passwd", Nav, Refuse},
      {"data:text/html,<script>alert(1)</script>", Nav, Refuse},
      {"javascript:alert(1)", Nav, Refuse},
      {"blob:brenvik://localhost/1234", New, Refuse},
      {"mailto:owner@shop.example", Nav, Refuse},
      {"tel:+2348000000000", Nav, Refuse},
      {"com.brenvik.pos://auth?code=1", Nav, Refuse},
      // A blank page has no bridge: the shell loads it only in a window it opens blank itself.
      {"about:blank", Nav, Refuse},
      {"ABOUT:BLANK", Nav, Refuse},
      {"about:blank#top", Nav, Refuse},
      {"about:srcdoc", Nav, Refuse},
      {"", Nav, Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name(policy.decide(c.url, c.kind)), std::string(name(c.verdict)))
        << c.url << (c.kind == New ? " (new window)" : " (navigation)");
}

TEST(NavigationPolicy, TheOpenRuleAndTheOwnSchemeComeFromTheConfiguration) {
  const NavigationPolicy policy("look", "^https://docs\\.");
  EXPECT_EQ(policy.decide("look://localhost/blank.html", Nav), Stay);
  EXPECT_EQ(policy.decide("brenvik://localhost/index.html", Nav), Refuse);
  EXPECT_EQ(policy.decide("https://docs.example/", New), Browser);
  EXPECT_EQ(policy.decide("https://example/", New), Refuse);
}

}  // namespace
}  // namespace brenvik::shell
