// What a check for updates offers an installation whose last update failed its trial start.
#include <gtest/gtest.h>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/test_support/loopback_http.h"
#include "brenvik/updater/commands.h"
#include "brenvik/updater/install.h"
#include "installed.h"

namespace brenvik::updater {
namespace {

namespace fs = std::filesystem;
using testing::Installed;

// The update server's answer naming `version`; check reads it without downloading anything.
std::string offer_of(const std::string& version) {
  const std::string body = R"({"version":")" + version +
                           R"(","url":"http://127.0.0.1:9/update-packages/p.tar","signature":"c2ln"})";
  return test_support::http_reply(200, body, "Content-Type: application/json\r\n");
}

// Sends the check command through a command table to a canned server offering `offered`, and
// returns the answer's JSON. `running` is set apart from the installation at `root`, so the caller
// has to keep the two in step. A failed call is recorded, but the value still comes back for the
// caller to judge.
ipc::Json check(const fs::path& root, const std::string& offered, const std::string& running) {
  test_support::CannedServer server(offer_of(offered));
  UpdaterSettings settings;
  // The placeholders go into the setting unfilled, in the form endpoint_for takes them.
  settings.endpoint = server.base() + "/update/{{target}}/{{arch}}/{{current_version}}";
  settings.current_version = running;
  // The path is captured by value, so the callback does not depend on how long the caller's `root`
  // lives.
  settings.install_root = [root] { return std::optional<fs::path>(root); };
  ipc::CommandTable table;
  register_updater_commands(table, settings);
  auto app = ipc::testing::FakeApp::create();
  auto answer = app->call(table, "plugin:updater|check");
  EXPECT_TRUE(answer.ok) << answer.value.dump();
  return answer.value;
}

// Installs 0.1.42 over 0.1.41 and lets its trial start fail, as a version that never opens its
// window does: the next start falls back to 0.1.41.
void fail_trial_of_0_1_42(const Installed& i) {
  install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
  // The first start opens the trial; the second, with no mark_good between them, finds it still
  // open.
  ASSERT_EQ(begin_start(i.root, "0.1.42"), TrialStart::trial);
  ASSERT_EQ(begin_start(i.root, "0.1.42"), TrialStart::fall_back);
}

// After 0.1.42 has failed, an offer ranking at or below it must answer null, pre-releases and a
// leading "v" included, while a higher one goes through. The first row is the control: the same
// 0.1.42 is offered when no trial has failed.
TEST(UpdateCheck, AVersionThatFailedItsTrialIsNotOfferedAgainButANewerOneIs) {
  struct Row {
    bool failed;
    const char* offered;
    bool offer;
  };
  for (const auto& r : std::vector<Row>{{false, "0.1.42", true},
                                        {true, "0.1.42", false},
                                        {true, "v0.1.42", false},
                                        {true, "0.1.42-pre.2", false},
                                        {true, "0.1.43", true},
                                        {true, "0.2.0", true}}) {
    Installed i;
    if (r.failed) fail_trial_of_0_1_42(i);
    // True for both kinds of row, since a fall back returns to 0.1.41. A failed ASSERT in the
    // helper leaves only the helper, so the state is checked again here.
    ASSERT_EQ(i.current(), "versions/0.1.41");
    const ipc::Json answer = check(i.root, r.offered, "0.1.41");
    if (r.offer) {
      ASSERT_TRUE(answer.is_object()) << r.offered << ": " << answer.dump();
      EXPECT_EQ(answer.at("version"), std::string(r.offered).substr(r.offered[0] == 'v' ? 1 : 0));
    } else {
      EXPECT_TRUE(answer.is_null()) << r.offered << " was offered again: " << answer.dump();
    }
  }
}

TEST(UpdateCheck, AProgramWithoutAnInstallationStillSeesUpdates) {
  test_support::TempDir tmp;
  test_support::CannedServer server(offer_of("0.1.42"));
  UpdaterSettings settings;
  settings.endpoint = server.base() + "/update/{{target}}/{{arch}}/{{current_version}}";
  settings.current_version = "0.1.41";
  // With no root there is no failure record to consult, and the offer must still come through
  // instead of an error or null.
  settings.install_root = [] { return std::optional<fs::path>(); };
  ipc::CommandTable table;
  register_updater_commands(table, settings);
  auto app = ipc::testing::FakeApp::create();
  auto answer = app->call(table, "plugin:updater|check");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value.at("version"), "0.1.42");
}

}  // namespace
}  // namespace brenvik::updater
