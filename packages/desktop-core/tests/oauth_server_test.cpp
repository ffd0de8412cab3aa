/*
 * Runs the sign-in server on real loopback sockets and checks its answers byte for byte. The
 * normal path is one page load, then one /token request whose query becomes the "oauth-callback"
 * event, after which the port refuses connections. Around that path the tests send strays, foreign
 * Host headers and silent connections, and check that none of them uses up or delays the
 * hand-back. Apart from the command test, which uses the default ports, the tests pass their own
 * ports and time limits.
 */
#include "brenvik/desktop_core/oauth_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "brenvik/desktop_core/utility_commands.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/test_support/loopback_http.h"

// The shared loopback helpers, under the name these tests use.
namespace brenvik::desktop_core::testing {
using namespace brenvik::test_support;
}  // namespace brenvik::desktop_core::testing


namespace brenvik::desktop_core {
namespace {

using namespace std::chrono_literals;
using ipc::testing::FakeApp;
using testing::becomes_refused;
using testing::get_request;
using testing::Listener;
using testing::raw_exchange;

// Compared as a whole, so an added header or a changed order in the server's answer breaks these
// tests.
constexpr std::string_view kTokenAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK";

// Content-Length counts bytes, not characters: the page's ellipsis alone takes three bytes in
// UTF-8.
std::string page_answer() {
  std::string page(sign_in_page());
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\n\r\n" + page;
}

std::string host(std::uint16_t port) { return "localhost:" + std::to_string(port); }

sockaddr_in6 loopback6(std::uint16_t port) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(port);
  a.sin6_addr = in6addr_loopback;
  return a;
}

// A socket bound to [::1] (port 0: any free one) and listening, as another local account's would be.
struct Listener6 {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  std::uint16_t port = 0;
  bool ok = false;
  explicit Listener6(std::uint16_t wanted = 0) {
    auto a = loopback6(wanted);
    // The steps run left to right and stop at the first failure, so `ok` means the socket really
    // holds the port and is listening.
    ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 16) == 0;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // Port 0 lets the system choose, and the chosen number is known only by asking the socket
    // afterwards.
    port = ntohs(a.sin6_port);
  }
  ~Listener6() { ::close(fd); }
};

// The probe is a temporary, so its socket is closed again before the function returns.
bool ipv6_loopback_available() { return Listener6().ok; }

// Like raw_exchange, over [::1].
std::string exchange6(std::uint16_t port, const std::string& request) {
  auto a = loopback6(port);
  return testing::raw_exchange_at(reinterpret_cast<const sockaddr*>(&a), sizeof a, request).value_or("<refused>");
}

// Connections opened and left silent; closed with the object.
struct IdleConnections {
  // Holds only sockets that did connect; the others are closed at once, so each is closed exactly
  // once.
  std::vector<int> fds;
  IdleConnections(std::uint16_t port, int count) {
    for (int i = 0; i < count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      auto a = testing::loopback(port);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) fds.push_back(fd);
      else ::close(fd);
    }
  }
  ~IdleConnections() {
    for (int fd : fds) ::close(fd);
  }
};

// A server on a free port of the test's own, so that runs in parallel do not meet.
struct OAuthServerTest : ::testing::Test {
  std::shared_ptr<FakeApp> app = FakeApp::create();
  testing::FreePort own;
  // The default of 30 s is a backstop for tests that finish by a hand-back; tests about the limit
  // pass a short one.
  std::uint16_t start(std::chrono::milliseconds limit = 30s) {
    return start_oauth_server(app, {.ports = {own.port()}, .time_limit = limit});
  }
  // A missing answer becomes "<refused>", which makes a failed comparison readable instead of
  // ending the test on an empty optional.
  std::string exchange(std::uint16_t port, const std::string& target, const std::string& host_header) {
    return raw_exchange(port, get_request(target, host_header)).value_or("<refused>");
  }
};

TEST(OAuthServerCommand, ServesThePageThenTurnsTheCallbackIntoTheEvent) {
  auto app = FakeApp::create();
  ipc::CommandTable table;
  register_utility_commands(table);

  auto answer = app->call(table, "start_oauth_server");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_TRUE(answer.answered_on_calling_thread);
  auto port = answer.value.get<std::uint16_t>();
  // The command passes no ports of its own, so the answer must lie in the server's default range,
  // 47821 to 47823.
  EXPECT_GE(port, 47821);
  EXPECT_LE(port, 47823);

  EXPECT_EQ(raw_exchange(port, get_request("/callback?code=abc&state=s1", host(port))), page_answer());
  EXPECT_EQ(raw_exchange(port, get_request("/token?code=a%2Fb&state=s1", host(port))), kTokenAnswer);

  auto payload = app->wait_event("oauth-callback", 5s);
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, "code=a%2Fb&state=s1");  // percent-escapes arrive as they were sent
  // One hand-back ends the server: its port must stop accepting connections without waiting for a
  // time limit.
  EXPECT_TRUE(becomes_refused(port));
}

TEST_F(OAuthServerTest, TheServedPageIsSelfContainedHtml) {
  std::string_view page = sign_in_page();
  EXPECT_EQ(page.substr(0, 15), "<!doctype html>");
  EXPECT_NE(page.find("<title>Brenvik sign-in</title>"), std::string_view::npos);
  EXPECT_NE(page.find("src=\"data:image/webp;base64,"), std::string_view::npos);
  // An image loaded from elsewhere would break the page, because the local server serves no other
  // files.
  EXPECT_EQ(page.find("src=\"http"), std::string_view::npos);
  EXPECT_EQ(page.find("\r"), std::string_view::npos);
}

TEST_F(OAuthServerTest, StrayRequestsGet404AndTheServerKeepsWaiting) {
  auto port = start();
  const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  // A browser's icon request, and the hand-back arriving before the page was ever served.
  EXPECT_EQ(exchange(port, "/favicon.ico", host(port)), not_found);
  // A /token request counts only after the page has gone out, so this early one must neither raise
  // an event nor stop the server.
  EXPECT_EQ(exchange(port, "/token?code=early", host(port)), not_found);
  EXPECT_EQ(exchange(port, "/callback?code=x", host(port)), page_answer());
  // Between the page and its hand-back: another stray, a second page load, a non-GET.
  EXPECT_EQ(exchange(port, "/favicon.ico", host(port)), not_found);
  // The page is served once; a second load gets 404 and must not reset the wait for the hand-back.
  EXPECT_EQ(exchange(port, "/callback?code=x", host(port)), not_found);
  EXPECT_EQ(raw_exchange(port, "POST /token?code=x HTTP/1.1\r\nHost: " + host(port) + "\r\n\r\n"), not_found);
  EXPECT_TRUE(app->events().empty());

  // The numeric address is accepted as a Host as well, even though the page was loaded under
  // localhost.
  EXPECT_EQ(exchange(port, "/token?code=x&state=y", "127.0.0.1:" + std::to_string(port)), kTokenAnswer);
  EXPECT_EQ(app->wait_event("oauth-callback", 5s), ipc::Json("code=x&state=y"));
}

TEST_F(OAuthServerTest, RequestsNamingAnotherHostAreRefused) {
  auto port = start();
  const std::string p = std::to_string(port);
  const std::string forbidden = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
  // Each name comes close in its own way: the right port on a foreign name, no port at all, an
  // extra digit before the port (5000 becomes 15000), and a name that merely starts with
  // localhost.
  for (const std::string& bad : std::vector<std::string>{"evil.example:" + p, "evil.example", "localhost",
                                                         "127.0.0.1:1" + p, "localhost.evil:" + p}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(exchange(port, "/callback", bad), forbidden);
  }
  EXPECT_EQ(raw_exchange(port, "GET /callback HTTP/1.1\r\n\r\n"), forbidden);  // no Host at all
  // Host names ignore case, so this one is as good as the lower-case form.
  EXPECT_EQ(exchange(port, "/callback", "LOCALHOST:" + p), page_answer());
  // The page is out by now, so only the Host check stands between this request and the event. Its
  // refusal must leave the hand-back open for the genuine request below.
  EXPECT_EQ(exchange(port, "/token?c=1", "evil.example:" + p), forbidden);
  EXPECT_TRUE(app->events().empty());
  EXPECT_EQ(exchange(port, "/token?c=1", host(port)), kTokenAnswer);
  EXPECT_EQ(app->wait_event("oauth-callback", 5s), ipc::Json("c=1"));
}

TEST_F(OAuthServerTest, ACallbackWithoutQueryGivesAnEmptyText) {
  auto port = start();
  // Loaded only to bring the server to the state in which it accepts /token.
  exchange(port, "/callback", host(port));
  EXPECT_EQ(exchange(port, "/token", host(port)), kTokenAnswer);
  // The event still arrives, with an empty text, so the application learns that the browser came
  // back.
  EXPECT_EQ(app->wait_event("oauth-callback", 5s), ipc::Json(""));
}

TEST_F(OAuthServerTest, TakesTheFirstFreePortAndFailsWhenAllAreTaken) {
  Listener a, b, c;
  // The first port is held by a listener, so the server must move on to the second and report that
  // one.
  EXPECT_EQ(start_oauth_server(app, {.ports = {a.port(), own.port(), b.port()}}), own.port());

  try {
    start_oauth_server(app, {.ports = {a.port(), b.port(), c.port()}});
    FAIL() << "expected no free port";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no free sign-in port");
  }
}

TEST_F(OAuthServerTest, TheTimeLimitStopsTheServerAndFreesItsPort) {
  // Long enough for the page's exchange on a loaded machine, short beside the wait for the refusal.
  auto port = start(1500ms);
  // Serving the page does not end the wait, so what closes the port next is the time limit alone.
  EXPECT_EQ(exchange(port, "/callback", host(port)), page_answer());
  ASSERT_TRUE(becomes_refused(port));
  EXPECT_TRUE(app->events().empty());
  // The next sign-in binds it at once, though the page's connection may linger in TIME_WAIT.
  EXPECT_EQ(start_oauth_server(app, {.ports = {port}, .time_limit = 50ms}), port);
}

TEST_F(OAuthServerTest, ASilentConnectionIsDroppedAndDoesNotHoldUpTheNextOne) {
  // `request_wait` bounds the silence of one connection, while the time limit bounds the whole
  // server.
  std::uint16_t port = start_oauth_server(app, {.ports = {own.port()}, .request_wait = 100ms});
  int idle = ::socket(AF_INET, SOCK_STREAM, 0);
  auto addr = testing::loopback(port);
  ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The silent client connected first and is still open, yet this later one must get its answer.
  EXPECT_EQ(exchange(port, "/callback", host(port)), page_answer());
  EXPECT_EQ(exchange(port, "/token?c=2", host(port)), kTokenAnswer);
  EXPECT_EQ(app->wait_event("oauth-callback", 5s), ipc::Json("c=2"));
  ::close(idle);
}

TEST_F(OAuthServerTest, ASilentConnectionDoesNotOutliveTheTimeLimit) {
  auto port = start(150ms);
  int idle = ::socket(AF_INET, SOCK_STREAM, 0);
  auto addr = testing::loopback(port);
  ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The client has not closed its socket yet, so the server has to give up the connection by
  // itself.
  EXPECT_TRUE(becomes_refused(port));
  ::close(idle);
}

TEST_F(OAuthServerTest, ThePortIsHeldOnBothLoopbackAddresses) {
  if (!ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback here";
  // The redirect names localhost, which a browser tries as [::1] first: nobody else may take it there.
  auto port = start();
  // Binding must fail because the server already holds the same port on [::1].
  Listener6 intruder(port);
  EXPECT_FALSE(intruder.ok);
  // The page goes out over IPv6 and the hand-back comes in over IPv4, so both sockets must share
  // one sign-in state.
  EXPECT_EQ(exchange6(port, get_request("/callback?code=v6", host(port))), page_answer());
  EXPECT_EQ(exchange(port, "/token?code=v6", host(port)), kTokenAnswer);
  EXPECT_EQ(app->wait_event("oauth-callback", 5s), ipc::Json("code=v6"));
  EXPECT_TRUE(becomes_refused(port));
  // The IPv6 side is checked separately, since each address has a listening socket of its own to
  // close.
  EXPECT_EQ(exchange6(port, get_request("/callback", host(port))), "<refused>");
}

TEST_F(OAuthServerTest, APortTakenOnTheIPv6LoopbackCountsAsTaken) {
  if (!ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback here";
  Listener6 other;
  ASSERT_TRUE(other.ok);
  // Only the [::1] half of the first port is occupied, and that alone must make the server pass it
  // over.
  EXPECT_EQ(start_oauth_server(app, {.ports = {other.port, own.port()}}), own.port());
}

TEST_F(OAuthServerTest, IdleConnectionsDoNotHoldOffTheCallback) {
  // Each silent connection may wait far longer than the client below waits for its answer (5 s),
  // and there are more of them than the server keeps open at once.
  std::uint16_t port = start_oauth_server(app, {.ports = {own.port()}, .request_wait = 60s});
  // These sockets stay open until the test ends, so the server cannot count on clients to make
  // room.
  IdleConnections idle(port, 100);
  EXPECT_EQ(exchange(port, "/callback?code=z", host(port)), page_answer());
  // Three more arrive between page and hand-back, to show that the second phase is not held up
  // either.
  IdleConnections more(port, 3);
  EXPECT_EQ(exchange(port, "/token?code=z", host(port)), kTokenAnswer);
  EXPECT_EQ(app->wait_event("oauth-callback", 5s), ipc::Json("code=z"));
  EXPECT_TRUE(becomes_refused(port));
}

}  // namespace
}  // namespace brenvik::desktop_core
