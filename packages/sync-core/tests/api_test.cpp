/*
 * Checks how requests to the sync API are addressed, sent and read back, without a real backend.
 * The first tests call the address, encoding and error-body helpers directly; the ApiSend tests
 * put api_send() in front of a loopback server that plays a prepared reply and records the raw
 * request text. A reply must therefore be set before the request that is to receive it. Failures
 * are compared both by the SyncError kind (Transport, Http or Decode) and by the exact text or its
 * prefix.
 */
#include "brenvik/sync_core/api.h"

#include <gtest/gtest.h>

#include "brenvik/sync_core/delta.h"
#include "brenvik/sync_core/error.h"
#include "loopback_server.h"

namespace brenvik::sync {
namespace {

using namespace std::chrono_literals;

TEST(ApiAddresses, BaseAndRealtimeAddressDropTrailingSlashes) {
  EXPECT_EQ(build_http_client("https://api.example.test/base//").api_base, "https://api.example.test/base");
  EXPECT_EQ(build_http_client("http://h").api_base, "http://h");
  struct Case {
    std::string_view base, realtime;
  };
  const Case cases[] = {
      {"https://h/p//", "wss://h/p/v1/realtime/ws"},
      {"http://h:8080/", "ws://h:8080/v1/realtime/ws"},
      {"HTTPS://h", "HTTPS://h/v1/realtime/ws"},
      {"ftp://h", "ftp://h/v1/realtime/ws"},
      {"", "/v1/realtime/ws"},
      {"///", "/v1/realtime/ws"},
  };
  for (const auto& c : cases) EXPECT_EQ(realtime_url(c.base), c.realtime) << c.base;
}

TEST(ApiAddresses, ShopIdIsOnePercentEncodedSegment) {
  struct Case {
    std::string_view shop, url;
  };
  // Letters, digits and - _ . ~ stay as they are, and other bytes become %XX one by one, so the
  // two UTF-8 bytes of an accented letter give two escapes. The id ".." is the exception: its dots
  // are encoded too, since a plain ".." segment means the parent directory in a URL.
  const Case cases[] = {
      {"shop-1_a.b~c", "http://h/v1/shops/shop-1_a.b~c/sync/info"},
      {"a/b", "http://h/v1/shops/a%2Fb/sync/info"},
      {"..", "http://h/v1/shops/%2E%2E/sync/info"},
      {"x?y#z %", "http://h/v1/shops/x%3Fy%23z%20%25/sync/info"},
      {"\xC3\xA9", "http://h/v1/shops/%C3%A9/sync/info"},
  };
  for (const auto& c : cases) EXPECT_EQ(api_url("http://h", c.shop, "info"), c.url) << c.shop;
  // Query strings follow the form rules, where a space becomes "+", unlike the %20 of a path
  // segment.
  EXPECT_EQ(form_urlencode({{"table", "a b"}, {"cursor", "x&y=z"}, {"limit", "1000"}}),
            "table=a+b&cursor=x%26y%3Dz&limit=1000");
}

TEST(ApiErrorBody, ReadsCodeAndMessage) {
  using Pair = std::pair<std::string, std::string>;
  struct Case {
    std::string_view body;
    std::optional<Pair> want;
  };
  // A body counts as an error answer once it is an object with an "error" member, however
  // malformed that member is: a code that is no string becomes unknown_error, and a missing
  // message becomes empty. Without such a member the result is nullopt, which is different from a
  // pair with an empty message, because api_send() then puts in the status's reason phrase.
  const Case cases[] = {
      {R"({"error":{"code":"c","message":"m"}})", Pair{"c", "m"}},
      {R"({"error":{"code":5,"message":"m"}})", Pair{"unknown_error", "m"}},
      {R"({"error":{"code":"c"}})", Pair{"c", ""}},
      {R"({"error":"boom"})", Pair{"unknown_error", ""}},
      {R"({"other":1})", std::nullopt},
      {R"(["error"])", std::nullopt},
      {"<html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error_body(c.body), c.want) << c.body;
}

class ApiSend : public ::testing::Test {
 protected:
  LoopbackServer server;
  // An answer gets all the time a loaded machine may need; only the hung server is waited out, with
  // the short limit.
  HttpClient client{HttpLimits{.connect = 2s, .total = 10s}};
  HttpClient quick{HttpLimits{.connect = 2s, .total = 300ms}};

  // Writes *kind only when a SyncError is caught; after "no error" the caller's variable still
  // holds its initial value. Without a client in `with`, the one with the long limit is used.
  std::string error_of(const ApiRequest& req, SyncError::Kind* kind = nullptr, HttpClient* with = nullptr) {
    try {
      api_send(with ? *with : client, server.base(), "s1", req);
    } catch (const SyncError& e) {
      if (kind) *kind = e.kind();
      return e.what();
    }
    return "no error";
  }
};

TEST_F(ApiSend, SendsBearerTokenQueryAndJsonBody) {
  server.set_reply({200, "OK", R"({"ok":true})"});
  auto answer = api_send(client, server.base(), "a/b", {"table", {{"table", "products"}, {"limit", "1000"}}, "tok", {}});
  EXPECT_EQ(answer, nlohmann::json({{"ok", true}}));
  // A json body turns the request into a POST; the call above has none and goes out as GET.
  api_send(client, server.base(), "s1", {"push", {}, "tok2", nlohmann::json{{"z", 1}, {"a", 2}}});
  auto requests = server.requests();
  // ASSERT, because the lines below index both entries and would read past the end of a shorter
  // list.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /v1/shops/a%2Fb/sync/table?table=products&limit=1000 HTTP/1.1");
  // The leading line break ties the match to the start of a header line.
  EXPECT_NE(requests[0].find("\r\nAuthorization: Bearer tok\r\n"), std::string::npos);
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "POST /v1/shops/s1/sync/push HTTP/1.1");
  EXPECT_NE(requests[1].find("\r\nContent-Type: application/json\r\n"), std::string::npos);
  // Adding 4 steps over the blank line that ends the headers. The keys come out sorted, as
  // nlohmann::json keeps objects in key order: z, a is sent as a, z.
  EXPECT_EQ(requests[1].substr(requests[1].find("\r\n\r\n") + 4), R"({"a":2,"z":1})");
}

TEST_F(ApiSend, ErrorAnswersBecomeHttpErrors) {
  struct Case {
    int status;
    std::string reason;
    std::string body;
    std::string text;
  };
  // The fallback text comes from the status number and not from the server's reason line: 599 with
  // the reason "Custom" gives an empty text. A redirect is reported and not followed, and the byte
  // E9, invalid as UTF-8, is replaced by U+FFFD (EF BF BD).
  const Case cases[] = {
      {401, "Unauthorized", R"({"error":{"code":"token_expired","message":"Token expired"}})",
       "HTTP 401 token_expired: Token expired"},
      {409, "Conflict", R"({"error":{"code":"c","message":"m"}})", "HTTP 409 c: m"},
      {422, "Unprocessable", R"({"error":"bad"})", "HTTP 422 unknown_error: "},
      {404, "Not Found", "", "HTTP 404 unknown_error: Not Found"},
      {502, "Bad Gateway", "<html>bad gateway</html>", "HTTP 502 unknown_error: Bad Gateway"},
      {503, "Whatever", "{\"error\":{\"code\":\"x\",\"message\":\"caf\xE9\"}}", "HTTP 503 x: caf\xEF\xBF\xBD"},
      {599, "Custom", "", "HTTP 599 unknown_error: "},
      {302, "Found", "", "HTTP 302 unknown_error: Found"},
  };
  for (const auto& c : cases) {
    server.set_reply({c.status, c.reason, c.body});
    SyncError::Kind kind{};
    EXPECT_EQ(error_of({"info", {}, "t", {}}, &kind), c.text) << c.status;
    EXPECT_EQ(kind, SyncError::Kind::Http);
  }
}

TEST_F(ApiSend, BodyThatBreaksOffIsTransportOnSuccessAndEmptyOnError) {
  // The body would give "HTTP 502 c: m" if it were used; once cut off it counts as empty, so the
  // status still reaches the caller. A cut-off 200 has no usable answer and becomes a transport
  // error instead.
  server.set_reply({.status = 502, .reason = "Bad Gateway", .body = R"({"error":{"code":"c","message":"m"}})", .truncate = true});
  EXPECT_EQ(error_of({"info", {}, "t", {}}), "HTTP 502 unknown_error: Bad Gateway");
  server.set_reply({.status = 200, .reason = "OK", .body = "{}", .truncate = true});
  SyncError::Kind kind{};
  EXPECT_TRUE(error_of({"info", {}, "t", {}}, &kind).starts_with("transport: "));
  EXPECT_EQ(kind, SyncError::Kind::Transport);
}

TEST_F(ApiSend, UnreadableSuccessIsADecodeError) {
  server.set_reply({200, "OK", "not json"});
  SyncError::Kind kind{};
  std::string text = error_of({"delta", {}, "t", {}}, &kind);
  EXPECT_EQ(kind, SyncError::Kind::Decode);
  EXPECT_TRUE(text.starts_with("decode: ")) << text;

  // Readable JSON of the wrong shape, here an object where a list is expected, must end in
  // SyncError too and not in the json library's own exception.
  EXPECT_THROW(decode_answer<std::vector<int>>(nlohmann::json::object()), SyncError);
}

TEST_F(ApiSend, AnswersAreReadStrictly) {
  // A delta page whose event names its kind twice: read leniently, the last one won and the row was
  // deleted.
  server.set_reply({200, "OK",
                    R"({"events":[{"event":"UPDATE","table":"t","row":{"id":"a"},"event":"DELETE","old_row":{"id":"a"}}],"has_more":false})"});
  EXPECT_THROW(
      {
        try {
          read_delta_page(api_send(client, server.base(), "s1", {"delta", {}, "t", {}}));
        } catch (const SyncError& e) {
          EXPECT_EQ(e.kind(), SyncError::Kind::Decode);
          // Column 65 is the closing quote of the second "event" key, so the page is refused at
          // the repeated key, before its value is read.
          EXPECT_EQ(std::string(e.what()), "decode: duplicate field `event` at line 1 column 65");
          // Rethrown so that the surrounding EXPECT_THROW still sees the exception after its
          // details were checked.
          throw;
        }
      },
      SyncError);

  struct Case {
    std::string body;
    std::string error;
  };
  // The 60000 brackets must end in an error and not exhaust the stack: column 152 is the 126th
  // bracket, after the 26 characters before the run. "caf\xE9" stands outside the raw literals
  // because a raw literal would keep the escape as four characters.
  const Case cases[] = {
      {R"({"events":[],"has_more":false,"has_more":true})", "decode: duplicate field `has_more` at line 1 column 40"},
      {R"({"results":[{"server_row":)" + std::string(60000, '[') + std::string(60000, ']') + "}]}",
       "decode: recursion limit exceeded at line 1 column 152"},
      {R"({"rows":[{"name":")" "caf\xE9" R"("}]})", "decode: invalid unicode code point at line 1 column 22"},
      {R"({"rows":[{"price":1e999}]})", "decode: number out of range at line 1 column 23"},
  };
  for (const auto& c : cases) {
    server.set_reply({200, "OK", c.body});
    SyncError::Kind kind{};
    EXPECT_EQ(error_of({"table", {}, "t", {}}, &kind), c.error) << c.body.substr(0, 60);
    EXPECT_EQ(kind, SyncError::Kind::Decode);
  }
}

TEST_F(ApiSend, HangAndRefusedConnectionAreTransportErrors) {
  server.set_reply({.hang = true});
  SyncError::Kind kind{};
  auto started = std::chrono::steady_clock::now();
  std::string text = error_of({"info", {}, "t", {}}, &kind, &quick);
  EXPECT_EQ(kind, SyncError::Kind::Transport);
  EXPECT_TRUE(text.starts_with("transport: ")) << text;
  // Far above the 300 ms limit to allow for a slow machine, yet below the 10 s of the other
  // client, so a request that ignored its limit would be noticed.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  // A port nobody listens on.
  int port;
  {
    // Takes a port that was free a moment ago and gives it up at the end of the block, before the
    // request connects. rfind() is needed because the scheme has a colon of its own.
    LoopbackServer gone;
    port = std::stoi(gone.base().substr(gone.base().rfind(':') + 1));
  }
  try {
    api_send(client, "http://127.0.0.1:" + std::to_string(port), "s1", {"info", {}, "t", {}});
    // Reached only if the request did not throw.
    FAIL();
  } catch (const SyncError& e) {
    EXPECT_EQ(e.kind(), SyncError::Kind::Transport);
  }
}

TEST(ApiClient, RefusesSchemesOtherThanHttp) {
  HttpClient client;
  try {
    api_send(client, "file:///etc", "s1", {"info", {}, "t", {}});
    FAIL();
  } catch (const SyncError& e) {
    EXPECT_EQ(e.kind(), SyncError::Kind::Transport);
  }
}

}  // namespace
}  // namespace brenvik::sync
