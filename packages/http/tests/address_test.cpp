/*
 * Checks which hosts count as this machine, which URLs may carry a token and when two URLs share
 * an origin. The loopback cases go straight to `is_loopback_host` as text, while the token cases
 * pass through `origin_of`, where libcurl may rewrite the host before it is judged.
 */
#include "brenvik/http/address.h"

#include <gtest/gtest.h>

namespace brenvik::http {
namespace {

TEST(LoopbackHost, OnlyStrictFormsCountAsThisMachine) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true},        {"[::1]", true},           {"::1", true},
      {"127.0.0.1", true},        {"127.255.255.255", true}, {"127.0.0.0", true},
      {"127.10.200.9", true},     {"127.0.0.300", false},    {"127.0.0.256", false},
      {"127.0.0.01", false},      {"0177.0.0.1", false},     {"127.1", false},
      {"127.0.1", false},         {"127.0.0.1.5", false},    {"0x7f.0.0.1", false},
      {"127.0x0.0.1", false},     {"127.0.0.", false},       {"127..0.1", false},
      {"127.0.0.1a", false},      {"127.0.0.1.", false},     {"localhost.", false},
      {"localhost.evil.com", false}, {"127.0.0.1.evil.com", false}, {"128.0.0.1", false},
      {"2130706433", false},      {"[::ffff:127.0.0.1]", false}, {"", false},
      {"127.0.0.0001", false},    {"127.-1.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
}

// LOCALHOST passes because both spellings are lowered before they are compared, and the user part
// is cut off first. The ftp case parses but fails on its scheme.
TEST(TokenPolicy, HttpsAnywhereHttpOnlyToALoopbackHostAsWritten) {
  const struct {
    const char* url;
    bool may_carry;
  } cases[] = {
      {"https://shop.example/x", true},
      {"https://10.1.2.3/x", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://LOCALHOST:1/x", true},
      {"http://[::1]:80/x", true},
      {"http://user@127.0.0.1/x", true},
      {"http://shop.example/x", false},
      {"http://127.0.0.300/x", false},
      // The URL parser rewrites these to 127.0.0.1; a host not written plainly never counts.
      {"http://127.1/x", false},
      {"http://0177.0.0.1/x", false},
      {"http://0x7f.0.0.1/x", false},
      {"http://%31%32%37.0.0.1/x", false},
      {"http://[0:0:0:0:0:0:0:1]/x", false},
      {"ftp://127.0.0.1/x", false},
  };
  for (const auto& c : cases) {
    auto origin = origin_of(c.url);
    // Stops the test before an empty optional would be dereferenced.
    ASSERT_TRUE(origin) << c.url;
    EXPECT_EQ(may_carry_token(*origin), c.may_carry) << c.url;
  }
  EXPECT_FALSE(origin_of("not a url"));
}

TEST(Origins, DefaultPortsAndCaseAreOneOrigin) {
  // Both sides become http, shop.example and port 80: the default port is filled in and the case
  // lowered.
  EXPECT_EQ(*origin_of("HTTP://Shop.Example/a"), *origin_of("http://shop.example:80/b"));
  EXPECT_EQ(*origin_of("https://shop.example/a"), *origin_of("https://shop.example:443/"));
  EXPECT_FALSE(*origin_of("http://shop.example/") == *origin_of("https://shop.example/"));
  EXPECT_FALSE(*origin_of("http://shop.example:81/") == *origin_of("http://shop.example/"));
}

}  // namespace
}  // namespace brenvik::http
