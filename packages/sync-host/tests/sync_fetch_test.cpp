// sync_fetch_page against canned loopback servers: answers, the error object, and where the token
// may go.
#include "brenvik/sync_host/sync_fetch.h"

#include <gtest/gtest.h>

#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/test_support/loopback_http.h"

// The shared loopback helpers, under the name these tests use.
namespace brenvik::sync_host::testing {
using namespace brenvik::test_support;
}  // namespace brenvik::sync_host::testing


namespace brenvik::sync_host {
namespace {

using testing::CannedServer;
using testing::http_reply;

// Folds both kinds of result into one string so that a table of cases can hold either. The "ok "
// prefix keeps a successful body from being mistaken for an error object.
std::string outcome(const std::variant<nlohmann::json, FetchPageError>& r) {
  if (auto* v = std::get_if<nlohmann::json>(&r)) return "ok " + v->dump();
  return std::get<FetchPageError>(r).to_json();
}

bool has_bearer(const std::string& head) { return head.find("Authorization: Bearer ") != std::string::npos; }

TEST(SyncFetchPage, AnswersAndTheirErrorObjects) {
  struct Case {
    int status;
    std::string body, expected;
  };
  // A body that cannot be parsed gives status 0 even though the server answered 200. Column 23 is
  // the closing quote of the second id key, and column 129 is the first bracket beyond 128 levels
  // of nesting. For HTTP errors, code and message fall back separately: a missing code becomes
  // unknown_error, a missing message becomes the body text, and an empty body gives the reason
  // phrase. A duplicate key makes the error object unusable, so the whole body becomes the
  // message. The 418 case shows that arrays are read by position.
  const Case cases[] = {
      {200, R"({"b":1,"a":[true,null]})", R"(ok {"a":[true,null],"b":1})"},
      {200, R"([1,"x"])", R"(ok [1,"x"])"},
      {200, "", R"({"code":"parse_error","message":)"},
      {204, "", R"({"code":"parse_error","message":)"},
      {200, R"({"rows":[{"id":"a","id":"b"}]})", R"({"code":"parse_error","message":"duplicate field `id` at line 1 column 23","status":0})"},
      {200, std::string(60000, '['), R"({"code":"parse_error","message":"recursion limit exceeded at line 1 column 129","status":0})"},
      {404, "", R"({"code":"unknown_error","message":"Not Found","status":404})"},
      {422, R"({"error":{"code":"bad_total","message":"Totals differ"}})", R"({"code":"bad_total","message":"Totals differ","status":422})"},
      {500, "upstream broke", R"({"code":"unknown_error","message":"upstream broke","status":500})"},
      {400, R"({"error":"nope"})", R"({"code":"unknown_error","message":"{\"error\":\"nope\"}","status":400})"},
      {401, R"({"error":{"code":"token_expired"}})", R"({"code":"token_expired","message":"{\"error\":{\"code\":\"token_expired\"}}","status":401})"},
      {403, R"({"error":{"message":"Only owners"}})", R"({"code":"unknown_error","message":"Only owners","status":403})"},
      {409, R"({"error":{"code":"a","code":"b"}})", R"({"code":"unknown_error","message":"{\"error\":{\"code\":\"a\",\"code\":\"b\"}}","status":409})"},
      {418, R"([["c","m"]])", R"({"code":"c","message":"m","status":418})"},
      {409, R"({"error":{"code":"","message":""}})", R"({"code":"","message":"","status":409})"},
      {599, "", R"({"code":"unknown_error","message":"Request failed","status":599})"},
  };
  for (const auto& c : cases) {
    CannedServer server(http_reply(c.status, c.body));
    auto got = outcome(fetch_page(server.base() + "/x", std::nullopt));
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.status << " " << c.body;
    // An expected text that ends in a colon leaves the parser's wording open, so only the start
    // and the closing status are checked.
    if (c.expected.ends_with(":")) {
      EXPECT_TRUE(got.ends_with(R"(,"status":0})")) << got;
    }
  }
}

TEST(SyncFetchPage, TransportFailures) {
  testing::FreePort nobody;
  // A refused connection, a malformed address and an unsupported scheme share one code. The status
  // is 0 because there was no HTTP answer to take it from.
  for (std::string url : {nobody.base() + "/x", std::string("not a url"),
                          std::string("ftp://127.0.0.1/x")}) {
    auto r = fetch_page(url, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<FetchPageError>(r)) << url;
    EXPECT_EQ(std::get<FetchPageError>(r).code, "transport_error") << url;
    EXPECT_EQ(std::get<FetchPageError>(r).status, 0u) << url;
  }
}

TEST(SyncFetchPage, TokenGoesOnlyOverHttpsOrToThisMachine) {
  CannedServer server(http_reply(200, "{}"));
  EXPECT_EQ(outcome(fetch_page(server.base() + "/x", "tok")), "ok {}");
  EXPECT_EQ(outcome(fetch_page(server.base() + "/x", "")), "ok {}");
  auto requests = server.requests();
  // The requests are in call order, so index 0 belongs to the call with a token. The size is
  // asserted first because the indexing below would otherwise run past the end.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("Authorization: Bearer tok\r\n"), std::string::npos);
  EXPECT_FALSE(has_bearer(requests[1]));  // an empty token sends no header

  // Plain http to another machine is refused before anything is sent, also to names that only look
  // like loopback addresses (a resolver may send them anywhere).
  for (const char* url : {"http://10.255.255.1:9/x", "http://127.0.0.300:9/x", "http://0177.0.0.1:9/x",
                          "http://127.0.0.1.example:9/x"}) {
    auto refused = fetch_page(url, "tok");
    // The full message is compared because a failed connection has the same code, so the code
    // alone would not show that the request was refused beforehand.
    EXPECT_EQ(outcome(refused),
              R"({"code":"transport_error","message":"an access token is sent only over https or to this machine","status":0})")
        << url;
  }
}

TEST(SyncFetchPage, TokenIsNotCarriedAcrossARedirectToAnotherOrigin) {
  // The target comes first because its address goes into the other server's Location header. Both
  // are on this machine and differ in port, which makes them separate origins. The target could
  // have received a token in a direct call, so its absence below is due to the redirect alone.
  CannedServer target(http_reply(200, R"({"moved":true})"));
  CannedServer origin(http_reply(302, "", "Location: " + target.base() + "/there\r\n"));
  EXPECT_EQ(outcome(fetch_page(origin.base() + "/here", "tok")), R"(ok {"moved":true})");
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_TRUE(has_bearer(origin.requests()[0]));
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_FALSE(has_bearer(target.requests()[0]));
}

TEST(SyncFetchPage, SameOriginRedirectsKeepTheTokenUpToALimit) {
  // The server answers each request with a redirect to itself, so only the limit ends the chain.
  CannedServer self(http_reply(307, "", "Location: /again\r\n"));
  auto r = fetch_page(self.base() + "/x", "tok", FetchPageOptions{.limits = {}, .max_redirects = 3});
  ASSERT_TRUE(std::holds_alternative<FetchPageError>(r));
  EXPECT_EQ(std::get<FetchPageError>(r).to_json(), R"({"code":"transport_error","message":"too many redirects","status":0})");
  auto requests = self.requests();
  // One original request and three followed redirects make four; the redirect in the fourth answer
  // is the one that exceeds the limit.
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& head : requests) EXPECT_TRUE(has_bearer(head));
}

TEST(SyncFetchPage, CommandRejectsWithTheErrorObjectText) {
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_sync_fetch_command(table);
  CannedServer server(http_reply(404, ""));
  // The token is null here and left out altogether in the second call; the command accepts both.
  auto answer = app->call(table, "sync_fetch_page", {{"url", server.base() + "/x"}, {"token", nullptr}});
  EXPECT_FALSE(answer.ok);
  // The rejection value is a string holding the error object's JSON, not an object, so a caller
  // has to parse it to reach the code.
  EXPECT_EQ(answer.value, R"({"code":"unknown_error","message":"Not Found","status":404})");
  CannedServer ok(http_reply(200, R"({"z":1,"a":{"d":1,"c":2}})"));
  answer = app->call(table, "sync_fetch_page", {{"url", ok.base() + "/x"}});
  ASSERT_TRUE(answer.ok);
  // Keys are sorted at both levels, whatever order the server used.
  EXPECT_EQ(answer.value.dump(), R"({"a":{"c":2,"d":1},"z":1})");
}

}  // namespace
}  // namespace brenvik::sync_host
