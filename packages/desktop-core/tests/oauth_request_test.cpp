/*
 * Checks the parsing of raw request bytes into path, callback text and host, without opening a
 * socket. Incomplete or empty input is expected to give empty fields, not an error.
 */
#include "oauth_request.h"

#include <gtest/gtest.h>

namespace brenvik::desktop_core {
namespace {

TEST(OAuthRequest, CallbackTextIsEverythingAfterTheTargetsFirstQuestionMark) {
  struct Case {
    std::string bytes, path, callback;
  };
  // The split is at the first question mark only, so a later one stays in the text, and %41 is not
  // decoded to "A". Runs of blanks and tabs count as one separator.
  const Case cases[] = {
      {"GET /token?code=1&state=2 HTTP/1.1\r\nHost: x\r\n\r\n", "/token", "code=1&state=2"},
      {"GET /token HTTP/1.1\r\n\r\n", "/token", ""},
      {"GET /token?a=%41?b HTTP/1.1\r\n", "/token", "a=%41?b"},
      {"GET\t /token?x=1   HTTP/1.1\n", "/token", "x=1"},
      {"GET /token?x=\xff HTTP/1.1\r\n", "/token", "x=\xEF\xBF\xBD"},
      // U+3000 is white space: it ends the target.
      {"GET /token?x=1\xE3\x80\x80y HTTP/1.1\r\n", "/token", "x=1"},
      {"GET\r\n", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto req = parse_oauth_request(c.bytes);
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.callback_text, c.callback);
  }
}

TEST(OAuthRequest, HostHeaderIsFoundWhateverItsCaseAndTrimmed) {
  auto req =
      parse_oauth_request("GET / HTTP/1.1\r\nAccept: */*\r\nhOsT:   localhost:47821 \r\n\r\nHost: other\r\n");
  EXPECT_EQ(req.host, "localhost:47821");
  // The port is part of the comparison, so the right name with a neighbouring port is not enough.
  EXPECT_TRUE(is_loopback_host(req.host, 47821));
  EXPECT_FALSE(is_loopback_host(req.host, 47822));
  // A Host line in the body does not count.
  EXPECT_EQ(parse_oauth_request("GET / HTTP/1.1\r\n\r\nHost: localhost:1\r\n").host, std::nullopt);
}

}  // namespace
}  // namespace brenvik::desktop_core
