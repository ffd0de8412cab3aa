/*
 * Checks the download speed test against loopback servers, first by direct calls and then through
 * the page's command. Canned replies fix the size and the way of failing, while the time is real,
 * so the speed is checked against the reported duration and not against a set number. The command
 * takes its endpoint from an environment variable.
 */
#include "brenvik/desktop_core/speed_test.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brenvik/desktop_core/http_client.h"
#include "brenvik/desktop_core/utility_commands.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "env_guard.h"
#include "brenvik/test_support/loopback_http.h"

// The shared loopback helpers, under the name these tests use.
namespace brenvik::desktop_core::testing {
using namespace brenvik::test_support;
}  // namespace brenvik::desktop_core::testing


namespace brenvik::desktop_core {
namespace {

using testing::CannedServer;
using testing::http_reply;

TEST(SpeedTest, MeasuresTheBodyAsReceived) {
  CannedServer server(http_reply(200, std::string(123456, 'x')));
  SpeedTestResult r = test_download_speed(server.base());

  ASSERT_EQ(server.requests().size(), 1u);
  // The 34 characters include the carriage return, which shows that nothing follows the protocol
  // version.
  EXPECT_EQ(server.requests()[0].substr(0, 34), "GET /__down?bytes=500000 HTTP/1.1\r");
  EXPECT_EQ(r.bytes_downloaded, 123456u);  // what arrived, not what was asked for
  // The speed is a divisor below, so an infinite or zero value has to stop the test here.
  ASSERT_TRUE(std::isfinite(r.mbps));
  ASSERT_GT(r.mbps, 0);
  // mbps comes from the exact elapsed time, of which duration_ms is the truncated millisecond count.
  double seconds = 123456 * 8 / 1e6 / r.mbps;
  // For example, 123456 bytes are 0.987648 megabits; at 100 Mbps they take 9.87648 ms, reported as
  // 9.
  EXPECT_EQ(r.duration_ms, static_cast<std::uint64_t>(seconds * 1000));
}

TEST(SpeedTest, FailuresAreErrorsNotSpeeds) {
  struct Case {
    std::string name, reply, error_prefix;
  };
  testing::FreePort nobody;
  const std::string refused = nobody.base();
  // An error status fails whatever its body holds, even one of 5000 bytes. The broken-off reply
  // promises 100000 bytes and sends 10, so a short body must not pass as a measurement. The
  // redirect leads to a file: address and must not be followed.
  const Case cases[] = {
      {"error status", http_reply(503, std::string(5000, 'e')), "speed test failed: HTTP status 503"},
      {"not found", http_reply(404, "nope"), "speed test failed: HTTP status 404"},
      {"body broken off",
       "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + std::string(10, 'x'),
       "error reading response body: "},
      {"redirect out of http", http_reply(302, "", "Location: file:///etc/passwd\r\n"),
       "error sending request: "},
      {"refused", "", "error sending request: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CannedServer server(c.reply);
    try {
      // A server is started for this row as well, but the call goes to the port where nobody
      // listens.
      test_download_speed(c.name == "refused" ? refused : server.base());
      ADD_FAILURE() << "expected an error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.error_prefix.size()), c.error_prefix) << e.what();
    }
  }
}

TEST(SpeedTestCommand, RunsAsATaskAgainstTheConfiguredEndpoint) {
  CannedServer server(http_reply(200, std::string(500000, 'x')));
  // The trailing slash must not be doubled when the path is added; the request checked below
  // starts with a single one.
  testing::EnvGuard env{{"BRENVIK_SPEEDTEST_URL", server.base() + "/"}};
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_utility_commands(table);

  auto answer = app->call(table, "test_download_speed");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_FALSE(answer.answered_on_calling_thread);
  EXPECT_EQ(answer.value["bytes_downloaded"], 500000);
  EXPECT_TRUE(answer.value["mbps"].is_number_float());
  EXPECT_TRUE(answer.value["duration_ms"].is_number_unsigned());
  EXPECT_EQ(server.requests().at(0).substr(0, 24), "GET /__down?bytes=500000");

  CannedServer failing(http_reply(500, "down"));
  // Points the same registered command at another server, so the endpoint must be read again at
  // each call.
  testing::EnvGuard env2{{"BRENVIK_SPEEDTEST_URL", failing.base()}};
  answer = app->call(table, "test_download_speed");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "speed test failed: HTTP status 500");
}

}  // namespace
}  // namespace brenvik::desktop_core
