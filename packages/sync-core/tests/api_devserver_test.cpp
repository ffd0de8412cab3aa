// Requests and their failures against the backend double.
#include <gtest/gtest.h>

#include "brenvik/sync_core/api.h"
#include "brenvik/sync_core/error.h"
#include "devserver.h"

namespace brenvik::sync {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class AgainstDevServer : public ::testing::Test {
 protected:
  // gtest calls this once before the suite's first test, so one double serves them all. The
  // optional sits behind a pointer so that the double is destroyed in TearDownTestSuite and not at
  // static destruction. An empty optional means there is no server to talk to.
  static void SetUpTestSuite() {
    server_ = new std::optional<DevServer>(DevServer::start(BRENVIK_SOURCE_DIR));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // Has to come before the first control() call, which dereferences the optional. A skip raised
    // in SetUp also keeps the test body from running.
    if (!*server_) GTEST_SKIP() << "the backend double is not built (scripts/setup builds it)";
    control("POST", "/reset", json::object());
    shop = control("GET", "/seed", {})["shops"][0]["id"];
    token = control("POST", "/dev-sign-in", json::object())["access_token"];
  }

  // The body goes out with POST alone; GET callers pass {}, a null json that is ignored. The
  // status is not checked, so an answer that is not JSON surfaces as a parse exception and fails
  // the test.
  json control(const std::string& method, const std::string& path, const json& body) {
    HttpRequest req{method, (*server_)->url() + "/__control" + path, {{"Content-Type", "application/json"}},
                    method == "POST" ? body.dump() : ""};
    return json::parse(control_client.send(req).body);
  }
  void fault(json spec) { control("POST", "/faults", spec); }

  // The request's error text, or "ok".
  std::string outcome(const std::string& op, const std::string& tok, HttpClient& with) {
    // Only SyncError is turned into text; an exception of another type escapes and fails the test.
    try {
      api_send(with, (*server_)->url(), shop, {op, {}, tok, {}});
      return "ok";
    } catch (const SyncError& e) {
      return e.what();
    }
  }

  static std::optional<DevServer>* server_;
  HttpClient control_client;
  // The double's answers get all the time a loaded machine may need; only a hung request is waited
  // out, with the short limit.
  HttpClient client{HttpLimits{.connect = 2s, .total = 10s}};
  HttpClient quick{HttpLimits{.connect = 2s, .total = 500ms}};
  std::string shop, token;
};
std::optional<DevServer>* AgainstDevServer::server_ = nullptr;

TEST_F(AgainstDevServer, InfoAnswersWithTheBearerToken) {
  auto info = api_send(client, (*server_)->url(), shop, {"info", {}, token, {}});
  EXPECT_TRUE(info.is_object()) << info.dump();
  auto log = control("GET", "/requests", {});
  EXPECT_NE(log.dump().find("/v1/shops/" + shop + "/sync/info"), std::string::npos) << log.dump();
}

TEST_F(AgainstDevServer, FailuresBecomeTheirErrorTexts) {
  struct Case {
    json fault;  // null: none
    std::string token;
    std::string want;  // exact, or a prefix ending in "*"
  };
  const std::string good = token;
  // The cases run in order against the same double, and the last one shows that no earlier fault
  // is still active. An error member that is no object leaves the message empty, while an empty or
  // non-JSON body falls back to the status's reason phrase.
  const Case cases[] = {
      {nullptr, "not-a-token", "HTTP 401 invalid_token: Token not recognised"},
      {nullptr, "", "HTTP 401 unauthorized: Missing bearer token"},
      {{{"route", "info"}, {"status", 409}, {"code", "c"}, {"message", "m"}, {"times", 1}}, good, "HTTP 409 c: m"},
      {{{"route", "info"}, {"status", 404}, {"body", ""}, {"times", 1}}, good, "HTTP 404 unknown_error: Not Found"},
      {{{"route", "info"}, {"status", 502}, {"body", "<html>bad</html>"}, {"times", 1}}, good,
       "HTTP 502 unknown_error: Bad Gateway"},
      {{{"route", "info"}, {"status", 500}, {"body", R"({"error":"boom"})"}, {"times", 1}}, good,
       "HTTP 500 unknown_error: "},
      {{{"route", "info"}, {"status", 200}, {"body", "not json"}, {"times", 1}}, good, "decode: *"},
      {{{"route", "info"}, {"kind", "hang"}, {"times", 1}}, good, "transport: *"},
      // A pooled connection that drops before answering is tried once more on a new one.
      {{{"route", "info"}, {"kind", "drop"}, {"times", 2}}, good, "transport: *"},
      {nullptr, good, "ok"},
  };
  for (const auto& c : cases) {
    if (!c.fault.is_null()) fault(c.fault);
    // Faults given by status have no "kind", so value() yields "" and they run on the client with
    // the long limit.
    const bool hangs = !c.fault.is_null() && c.fault.value("kind", "") == "hang";
    std::string got = outcome("info", c.token, hangs ? quick : client);
    // "decode: *" has 9 characters; dropping the last leaves the 8-character prefix "decode: ".
    if (c.want.ends_with("*")) {
      EXPECT_TRUE(got.starts_with(c.want.substr(0, c.want.size() - 1))) << c.fault.dump() << " gave " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.fault.dump();
    }
  }
}

}  // namespace
}  // namespace brenvik::sync
