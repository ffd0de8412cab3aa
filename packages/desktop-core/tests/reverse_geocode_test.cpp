/*
 * Checks reverse geocoding from the number format up to the page's command. A loopback server
 * gives a canned reply and keeps the requests it received, which shows both what was sent and that
 * nothing was sent. Direct calls pass the service address and key as arguments, while the command
 * takes them from environment variables, so its tests set these first. The last test also reads
 * the log file back.
 */
#include "brenvik/desktop_core/reverse_geocode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brenvik/desktop_core/utility_commands.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/logging/log.h"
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

// Turns an expected exception into its text for a plain comparison. A call that wrongly succeeds
// gives "<no error>", which matches none of the expected texts.
std::string error_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(ReverseGeocode, CoordinatesAreWrittenShortestWithoutExponent) {
  // The digits must read back as the same double: 0.1 + 0.2 keeps all seventeen, while 10.0 loses
  // its fraction. 1e-7 and 1e21 are sizes that many formatters would write with an exponent.
  const std::pair<double, std::string> cases[] = {
      {51.5, "51.5"},
      {-0.12, "-0.12"},
      {10.0, "10"},
      {48.8566, "48.8566"},
      {0.0, "0"},
      {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-180.0, "-180"},
      {1e21, "1000000000000000000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(coordinate_text(value), text);
}

TEST(ReverseGeocode, RequestsTheCoordinatesWithTheKeyPercentEncoded) {
  CannedServer server(
      http_reply(200, R"({"results":[{"formatted":"1 Rue de Rivoli, Paris"},{"formatted":"x"}]})"));
  // An unescaped & would begin another parameter and a # would end the query, so the key's
  // reserved characters become %XX. The two bytes of the accented letter are escaped one by one as
  // %C3%A9, while the comma between the coordinates stays as it is. Of the two results, the first
  // gives the address.
  EXPECT_EQ(reverse_geocode(48.8566, 2.3522, server.base(), "k&y =/+#\xC3\xA9"), "1 Rue de Rivoli, Paris");
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string head = server.requests()[0];
  EXPECT_EQ(head.substr(0, head.find("\r\n")),
            "GET /geocode/v1/json?q=48.8566,2.3522&key=k%26y%20%3D%2F%2B%23%C3%A9 HTTP/1.1");
}

TEST(ReverseGeocode, AnswerBodiesDecideWhateverTheStatus) {
  struct Case {
    int status;
    std::string body, result;  // result: the address, or the error text
  };
  const std::string decoding = "error decoding response body: ";
  // An empty result list is a success with an empty address, even with status 402. A repeated key
  // and a reply nested 60000 deep both count as not JSON; the deep one must end in an error and
  // not exhaust the stack. The last row shows that later results are checked too, although the
  // first one gives the address.
  const Case cases[] = {
      {200, R"({"results":[]})", ""},
      {402, R"({"results":[],"status":{"code":402,"message":"quota exceeded"}})", ""},
      {200, R"({"results":[{"formatted":"A","components":{}}],"total_results":1})", "A"},
      {200, "<html>busy</html>", decoding + "not JSON"},
      {500, "", decoding + "not JSON"},
      {200, R"({"results":[{"formatted":"A","formatted":"B"}]})", decoding + "not JSON"},
      {200, R"({"results":)" + std::string(60000, '[') + std::string(60000, ']') + "}", decoding + "not JSON"},
      {200, R"([{"formatted":"A"}])", decoding + "expected an object"},
      {403, R"({"status":{"code":403}})", decoding + "missing field `results`"},
      {200, R"({"results":null})", decoding + "`results` is not an array"},
      {200, R"({"results":[{"components":{}}]})", decoding + "result 0: missing field `formatted`"},
      {200, R"({"results":[{"formatted":"A"},{"formatted":5}]})",
       decoding + "result 1: `formatted` is not a text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    CannedServer server(http_reply(c.status, c.body));
    std::string got;
    // Address and error text land in the same variable, so one comparison serves both kinds of
    // row.
    try {
      got = reverse_geocode(1, 2, server.base(), "key");
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result);
  }
}

TEST(ReverseGeocode, AMissingOrBrokenKeySendsNothing) {
  CannedServer server(http_reply(200, R"({"results":[]})"));
  EXPECT_EQ(error_of([&] { reverse_geocode(1, 2, server.base(), std::nullopt); }),
            "environment variable not found");
  // The byte 0xFF never occurs in UTF-8, so this key is not valid text. The message must say so
  // without quoting the key.
  std::string bad_key = "secret\xFFkey";
  std::string text = error_of([&] { reverse_geocode(1, 2, server.base(), bad_key); });
  EXPECT_EQ(text, "environment variable was not valid unicode: (value withheld)");
  // Covers both calls above: each failed before a request went out.
  EXPECT_TRUE(server.requests().empty());
}

// Each test gets its own app and table, so commands registered for one test do not carry over to
// the next.
struct GeocodeCommandTest : ::testing::Test {
  std::shared_ptr<ipc::testing::FakeApp> app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  void SetUp() override { register_utility_commands(table); }
  ipc::testing::Answer geocode(ipc::Json args) {
    return app->call(table, "reverse_geocode", std::move(args));
  }
};

TEST_F(GeocodeCommandTest, ReadsTheKeyAndTheServiceFromTheEnvironmentAtEveryCall) {
  CannedServer server(http_reply(200, R"({"results":[{"formatted":"Wall Street 1"}]})"));
  // No value means the key is unset, while the service address is already in place. The first call
  // can therefore fail on the key alone.
  testing::EnvGuard env{{"BRENVIK_GEOCODE_URL", server.base()}, {"OPENCAGE_API_KEY", std::nullopt}};

  auto answer = geocode({{"lat", 40.7}, {"lng", -74}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "environment variable not found");
  EXPECT_TRUE(server.requests().empty());

  ::setenv("OPENCAGE_API_KEY", "abc", 1);
  // The same app and table now succeed without a new registration, so the key cannot have been
  // read once and kept.
  answer = geocode({{"lat", 40.7}, {"lng", -74}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // The request waits on the network, so it must not hold up the thread that made the call.
  EXPECT_FALSE(answer.answered_on_calling_thread);
  EXPECT_EQ(answer.value, "Wall Street 1");
  // The 42 characters run past the key into " HT", which shows that abc is the whole value. The
  // integer -74 is accepted as a coordinate and sent without a fraction.
  EXPECT_EQ(server.requests().at(0).substr(0, 42), "GET /geocode/v1/json?q=40.7,-74&key=abc HT");
}

TEST_F(GeocodeCommandTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
  CannedServer server(http_reply(200, R"({"results":[]})"));
  testing::EnvGuard env{{"BRENVIK_GEOCODE_URL", server.base()}, {"OPENCAGE_API_KEY", "abc"}};
  auto answer = geocode({{"lat", 1}});
  EXPECT_EQ(answer.value, "invalid args `lng` for command `reverse_geocode`: missing required key");
  answer = geocode({{"lat", "north"}, {"lng", 1}});
  EXPECT_FALSE(answer.ok);
  // rfind with position 0 tests for a prefix, which leaves the wording of the type error open.
  EXPECT_EQ(answer.value.get<std::string>().rfind("invalid args `lat` for command `reverse_geocode`: ", 0),
            0u);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(GeocodeCommandTest, TheKeyIsNeverInAnAnswerOrTheLog) {
  const std::string key = "Top5ecretKey";
  // The process id keeps parallel runs apart, and the removal clears what an earlier process with
  // the same id may have left.
  auto dir = std::filesystem::temp_directory_path() / ("geocode-log-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  log::init_file_output(dir, "test.log");

  CannedServer not_json(http_reply(200, "<html>" + key + "?</html>"));
  testing::FreePort nobody;
  const std::string refused = nobody.base();
  const std::string bad_scheme = "ftp://127.0.0.1:1";
  // Three ways to fail, each with its own chance to leak: a reply that repeats the key, a port
  // where nobody listens, and an address that is not http. In the last two, an error quoting the
  // full request address would show the key.
  for (const std::string& base : {not_json.base(), refused, bad_scheme}) {
    SCOPED_TRACE(base);
    testing::EnvGuard env{{"BRENVIK_GEOCODE_URL", base}, {"OPENCAGE_API_KEY", key}};
    auto answer = geocode({{"lat", 1}, {"lng", 2}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value.dump().find(key), std::string::npos) << answer.value.dump();
  }
  // Closed before reading, so that the file holds everything that was logged.
  log::close_file_output();

  std::ifstream in(dir / "test.log");
  std::stringstream log_text;
  log_text << in.rdbuf();
  // Shows that the failures were logged at all; with an empty log the next check would pass
  // without proving anything.
  EXPECT_NE(log_text.str().find("reverse geocoding failed"), std::string::npos);
  EXPECT_EQ(log_text.str().find(key), std::string::npos) << log_text.str();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brenvik::desktop_core
