/*
 * Checks the opener's address scope at two levels. A table of addresses goes straight to the
 * predicate, and a fake app then sends open_url commands through a command table. The command is
 * registered with a launcher that records addresses instead of opening them, so the final list
 * shows which calls got past the scope.
 */
#include "brenvik/desktop_core/opener.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "brenvik/ipc/testing/fake_app.h"

namespace brenvik::desktop_core {
namespace {

TEST(OpenerScope, OnlyTheScopesSchemesAsWritten) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  // The data: rows differ in media type: text/html passes and image/svg+xml does not, so the
  // scheme by itself does not decide. A space, a line break or a backslash refuses an address
  // whose start would otherwise pass.
  const Case cases[] = {
      {"https://example.test/oauth2/authorize?state=ab&x=1", true},
      {"http://127.0.0.1:8787/oauth2/authorize", true},
      {"mailto:owner@shop.test", true},
      {"tel:+2348000000000", true},
      {"data:text/html;base64,PGgxPg==", true},
      {"blob:brenvik://localhost/0d1f", true},
      {"https://", false},  // a scheme alone names nothing
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:image/svg+xml,<svg/>", false},
      {"HTTPS://example.test", false},  // compared as written, like the scope's pattern
      {"https://example.test/a b", false},
      {"https://example.test/\n", false},
      {"https://example.test\\@evil.test", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    EXPECT_EQ(opener_url_allowed(c.url), c.allowed);
  }
}

// Stands in for the system's launcher: it notes each address and returns `failure`, where none
// means success. The function from fn() holds `this`, so the object must outlive the table it is
// registered in.
struct Launches {
  std::mutex mutex;
  std::vector<std::string> uris;
  std::optional<std::string> failure;
  UriLauncher fn() {
    return [this](const std::string& uri) {
      std::lock_guard lock(mutex);
      uris.push_back(uri);
      return failure;
    };
  }
};

TEST(OpenUrlCommand, LaunchesInsideTheScopeAndRefusesOutsideWithoutNamingTheAddress) {
  auto app = ipc::testing::FakeApp::create();
  Launches launches;
  ipc::CommandTable table;
  register_opener_commands(table, launches.fn());

  auto opened = app->call(table, "plugin:opener|open_url", {{"url", "https://id.example.test/authorize?state=s1"}});
  ASSERT_TRUE(opened.ok) << opened.value.dump();
  EXPECT_TRUE(opened.value.is_null());

  auto refused = app->call(table, "plugin:opener|open_url", {{"url", "file:///home/secret"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value.dump().find("secret"), std::string::npos) << refused.value.dump();

  // The recorder notes the address before it returns the failure, so this mailto address still
  // appears in the final list.
  launches.failure = "no handler";
  auto failed = app->call(table, "plugin:opener|open_url", {{"url", "mailto:a@b.test"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.value.dump().find("no handler"), std::string::npos) << failed.value.dump();

  // Without a url the call fails, and the list below shows that neither it nor the file: address
  // reached the launcher.
  EXPECT_FALSE(app->call(table, "plugin:opener|open_url", ipc::Json::object()).ok);
  std::lock_guard lock(launches.mutex);
  EXPECT_EQ(launches.uris, (std::vector<std::string>{"https://id.example.test/authorize?state=s1", "mailto:a@b.test"}));
}

}  // namespace
}  // namespace brenvik::desktop_core
