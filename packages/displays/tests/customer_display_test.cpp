/*
 * Tests the customer display commands and the window code behind them against a fake application.
 * Calls made through sync() pass through the command table, and the tests then compare the answer,
 * the monitor the fake has the window on, and the key held in CustomerDisplayState. The
 * window-spec and failure tests call the functions directly with FlakyShell, which can make chosen
 * shell calls throw and records the windows built. Each test gets a new fixture, so no window or
 * key carries over from another.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "brenvik/displays/commands.h"
#include "brenvik/displays/customer_display.h"
#include "brenvik/displays/monitors.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "log_capture.h"

using brenvik::displays::CustomerDisplayState;
using brenvik::ipc::Json;
using brenvik::ipc::Monitor;
using brenvik::ipc::WindowSpec;
using brenvik::ipc::testing::FakeApp;
namespace displays = brenvik::displays;

namespace {

const Monitor kLaptop{"eDP-1", 1920, 1080, 0, 0};
const Monitor kRight{"HDMI-A-1", 1280, 1024, 1920, 0};
// Has no name, so its key is made from size and position. It lies to the left of the laptop, hence
// the negative x.
const Monitor kLeft{std::nullopt, 1024, 768, -1024, 0};
const std::string kLeftKey = "1024x768@-1024,0";

// A till with its window open on the first of `monitors`.
class CustomerDisplay : public ::testing::Test {
 protected:
  // `till` is an index into `monitors`; nullopt makes the till's monitor unknown. The window list
  // is replaced, but window_monitor is left alone, so a test that calls this repeatedly must clear
  // that itself.
  void till_on(std::vector<Monitor> monitors, std::optional<std::size_t> till = 0) {
    app->windows = {"main"};
    app->monitors_ = std::move(monitors);
    app->main_monitor_index = till;
    app->primary_monitor_index = 0;
  }
  // A null screen means no preference.
  brenvik::ipc::testing::Answer sync(bool enabled, Json screen = nullptr) {
    return app->call(table, "customer_display_sync", {{"enabled", enabled}, {"screen", screen}});
  }
  bool display_open() { return app->has_window("customer-display"); }
  // Reads the fake's own record of where the window is, so it can differ from the stored key.
  std::optional<std::string> display_monitor() {
    auto it = app->window_monitor.find("customer-display");
    if (it == app->window_monitor.end()) return std::nullopt;
    return displays::monitor_key(it->second);
  }
  std::optional<std::string> stored() { return state->screen_id(); }

  std::shared_ptr<FakeApp> app = FakeApp::create();
  // Shares the object in the application's store, which the commands use too. Must stay declared
  // after `app`, because its initializer needs it.
  std::shared_ptr<CustomerDisplayState> state = displays::manage_customer_display_state(app->state());
  brenvik::ipc::CommandTable table = [] {
    brenvik::ipc::CommandTable t;
    displays::register_display_commands(t);
    return t;
  }();
};

// The answer expected from a sync: the display open on `screen`, or closed when it is empty.
Json result(std::optional<std::string> screen) {
  return Json{{"open", screen.has_value()}, {"screenId", screen ? Json(*screen) : Json(nullptr)}};
}

}  // namespace

TEST_F(CustomerDisplay, ScreensListEveryMonitorWithTheTillsMarked) {
  // The till is put on the second monitor, so a mark that simply went to the first one would be
  // caught.
  till_on({kLaptop, kRight, kLeft}, 1);
  auto answer = app->call(table, "customer_display_screens");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_TRUE(answer.answered_on_calling_thread);
  EXPECT_EQ(answer.value, Json::parse(R"([
    {"id":"eDP-1","label":"eDP-1","width":1920,"height":1080,"isTill":false},
    {"id":"HDMI-A-1","label":"HDMI-A-1","width":1280,"height":1024,"isTill":true},
    {"id":"1024x768@-1024,0","label":"Screen 3","width":1024,"height":768,"isTill":false}])"));
}

TEST_F(CustomerDisplay, ScreensOfBlankAndMissingNames) {
  till_on({{"  ", 800, 600, 0, 0}, {std::nullopt, 1024, 768, 800, 0}});
  auto answer = app->call(table, "customer_display_screens");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value[0]["id"], "800x600@0,0");
  // A blank name is no use as a key but is still shown as the label; only a missing name gets a
  // number.
  EXPECT_EQ(answer.value[0]["label"], "  ");
  EXPECT_EQ(answer.value[0]["isTill"], true);
  EXPECT_EQ(answer.value[1]["id"], "1024x768@800,0");
  EXPECT_EQ(answer.value[1]["label"], "Screen 2");
}

TEST_F(CustomerDisplay, TillMonitorFallsBackToThePrimaryThenToNone) {
  // With no monitor known for the till window, the primary one is taken as the till's.
  till_on({kLaptop, kRight}, std::nullopt);
  app->primary_monitor_index = 1;
  auto answer = app->call(table, "customer_display_screens");
  EXPECT_EQ(answer.value[0]["isTill"], false);
  EXPECT_EQ(answer.value[1]["isTill"], true);

  // Now neither query finds a monitor, so none is marked and the command still succeeds.
  app->primary_monitor_index.reset();
  answer = app->call(table, "customer_display_screens");
  EXPECT_EQ(answer.value[0]["isTill"], false);
  EXPECT_EQ(answer.value[1]["isTill"], false);
}

TEST_F(CustomerDisplay, BothCommandsNeedTheTillWindow) {
  till_on({kLaptop, kRight});
  ASSERT_TRUE(sync(true).ok);
  // till_on puts "main" first in the list, so erasing the first entry removes the till window.
  app->windows.erase(app->windows.begin());  // "main" gone, the display still up
  for (const char* command : {"customer_display_screens", "customer_display_sync"}) {
    auto answer = app->call(table, command, {{"enabled", true}});
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, "The till window isn't open") << command;
  }
  // The check for the till window throws before anything is closed, so the stored key survives.
  EXPECT_EQ(stored(), "HDMI-A-1");
}

TEST_F(CustomerDisplay, OpensOnAnotherMonitorAndStaysPutWhenAskedAgain) {
  till_on({kLaptop, kRight});
  EXPECT_EQ(sync(true).value, result("HDMI-A-1"));
  EXPECT_EQ(display_monitor(), "HDMI-A-1");
  EXPECT_EQ(stored(), "HDMI-A-1");

  // A window rebuilt by the second sync would land back on the monitor it is asked for.
  app->window_monitor["customer-display"] = kLeft;
  // The stored key still equals the target and the window exists, so sync returns early and the
  // window stays where the test put it.
  EXPECT_EQ(sync(true).value, result("HDMI-A-1"));
  EXPECT_EQ(display_monitor(), kLeftKey);
}

TEST_F(CustomerDisplay, ChoosesTheWantedMonitorOrTheFirstOther) {
  struct Case {
    const char* why;
    Json screen;
    std::string opened_on;
  };
  // The till is on eDP-1, which leaves HDMI-A-1 as the first candidate and the fallback for a
  // wanted screen that isn't among them.
  const Case cases[] = {
      {"null: the first other", nullptr, "HDMI-A-1"},
      {"a named other", kLeftKey, kLeftKey},
      {"the till's own", "eDP-1", "HDMI-A-1"},
      {"an unplugged one", "DP-9", "HDMI-A-1"},
  };
  for (const auto& c : cases) {
    till_on({kLaptop, kRight, kLeft});
    // Drops the placement left by the case before, which would otherwise be able to satisfy the
    // check below.
    app->window_monitor.clear();
    auto answer = sync(true, c.screen);
    EXPECT_EQ(answer.value, result(c.opened_on)) << c.why;
    EXPECT_EQ(display_monitor(), c.opened_on) << c.why;
    // Also clears the stored key, so the next case starts with the display closed.
    ASSERT_TRUE(sync(false).ok);
  }
}

TEST_F(CustomerDisplay, MovesWhenAnotherMonitorIsChosenOrTheTillMovesOntoIt) {
  till_on({kLaptop, kRight, kLeft});
  ASSERT_EQ(sync(true, "HDMI-A-1").value, result("HDMI-A-1"));
  EXPECT_EQ(sync(true, kLeftKey).value, result(kLeftKey));
  EXPECT_EQ(display_monitor(), kLeftKey);
  // A move closes the old window before building the new one, so there is never a second display
  // left over.
  EXPECT_EQ(std::count(app->windows.begin(), app->windows.end(), "customer-display"), 1);

  // The till window dragged onto the display's monitor: the display makes way.
  app->window_monitor["main"] = kLeft;
  // The wanted monitor is now the till's and no longer a candidate. Of the remaining eDP-1 and
  // HDMI-A-1 the first is taken.
  EXPECT_EQ(sync(true, kLeftKey).value, result("eDP-1"));
  EXPECT_EQ(display_monitor(), "eDP-1");

  // Unplugged down to the till's monitor: nothing is left for the display.
  app->monitors_ = {kLeft};
  // The only monitor left holds the till, so there are no candidates: the open window is closed
  // and its key forgotten.
  EXPECT_EQ(sync(true, kLeftKey).value, result(std::nullopt));
  EXPECT_FALSE(display_open());
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(CustomerDisplay, OneMonitorClosesTheDisplay) {
  // The single monitor is the till's own, so enabling the display gives a closed result rather
  // than an error.
  till_on({kLaptop});
  EXPECT_EQ(sync(true).value, result(std::nullopt));
  EXPECT_FALSE(display_open());
  auto screens = app->call(table, "customer_display_screens");
  ASSERT_EQ(screens.value.size(), 1u);
  EXPECT_EQ(screens.value[0]["isTill"], true);
}

TEST_F(CustomerDisplay, WithoutATillMonitorEveryMonitorIsACandidate) {
  till_on({kLaptop, kRight}, std::nullopt);
  app->primary_monitor_index.reset();
  // No till key excludes anything, so the first monitor in the list wins, even though it might be
  // the till's.
  EXPECT_EQ(sync(true).value, result("eDP-1"));
  EXPECT_EQ(display_monitor(), "eDP-1");
}

TEST_F(CustomerDisplay, DisablingClosesAndForgets) {
  till_on({kLaptop, kRight});
  // With no window to close, disabling skips the close call and only clears the key.
  EXPECT_EQ(sync(false).value, result(std::nullopt));  // nothing open: not an error
  ASSERT_TRUE(sync(true).ok);
  EXPECT_EQ(sync(false).value, result(std::nullopt));
  EXPECT_FALSE(display_open());
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(CustomerDisplay, ClosesWithTheTillWindowLeavingNoScreenId) {
  till_on({kLaptop, kRight});
  ASSERT_TRUE(sync(true).ok);
  // Called directly, without a sync, to show that it closes the window and clears the key by
  // itself.
  displays::close_customer_display(*app);
  EXPECT_FALSE(display_open());
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(CustomerDisplay, AWindowClosedBehindOurBackIsRebuilt) {
  till_on({kLaptop, kRight});
  ASSERT_TRUE(sync(true).ok);
  // Bypasses close_customer_display, so the state still holds HDMI-A-1 with no window behind it.
  app->close_window("customer-display");  // the system closed it; the key is stale
  // The stored key matches the target, but the missing window rules out the early return, so a new
  // one is built.
  EXPECT_EQ(sync(true).value, result("HDMI-A-1"));
  EXPECT_TRUE(display_open());
}

namespace {

// The fake with window-shell failures and a record of the windows built.
class FlakyShell : public brenvik::ipc::AppHandle {
 public:
  explicit FlakyShell(std::shared_ptr<FakeApp> app) : app_(std::move(app)) {}
  brenvik::ipc::StateStore& state() override { return app_->state(); }
  brenvik::rt::Runtime& runtime() override { return app_->runtime(); }
  void emit(std::string_view e, const Json& p) override { app_->emit(e, p); }
  void emit_to(std::string_view l, std::string_view e, const Json& p) override { app_->emit_to(l, e, p); }
  bool has_window(std::string_view label) override { return app_->has_window(label); }
  void create_window(const WindowSpec& spec) override {
    // Throws before the record is made, so `built` holds only windows passed on to the fake.
    if (fail_create) throw std::runtime_error("no display connection");
    built.push_back(spec);
    app_->create_window(spec);
  }
  void close_window(std::string_view label) override {
    if (fail_close) throw std::runtime_error("window is busy");
    app_->close_window(label);
  }
  void move_window_to(std::string_view label, const Monitor& m) override { app_->move_window_to(label, m); }
  std::vector<Monitor> monitors() override {
    if (fail_monitors) throw std::runtime_error("monitor query failed");
    return app_->monitors();
  }
  std::optional<Monitor> current_monitor(std::string_view label) override {
    if (fail_current) throw std::runtime_error("no surface yet");
    return app_->current_monitor(label);
  }
  std::optional<Monitor> primary_monitor() override { return app_->primary_monitor(); }

  // Each flag makes one call throw until it is reset; the other calls go on to the fake.
  bool fail_create = false, fail_close = false, fail_monitors = false, fail_current = false;
  std::vector<WindowSpec> built;

 private:
  std::shared_ptr<FakeApp> app_;
};

}  // namespace

TEST_F(CustomerDisplay, BuildsAFramelessUnfocusableFullScreenWindow) {
  till_on({kLaptop, kRight});
  FlakyShell shell(app);
  // Called directly rather than through the table, because the commands would be given the fake
  // and not this shell.
  displays::customer_display_sync(shell, *state, true, std::nullopt);
  ASSERT_EQ(shell.built.size(), 1u);
  const WindowSpec& spec = shell.built[0];
  EXPECT_EQ(spec.label, "customer-display");
  EXPECT_EQ(spec.url, "customer-display");
  EXPECT_EQ(spec.title, "Brenvik customer display");
  EXPECT_FALSE(spec.decorations);
  EXPECT_FALSE(spec.focusable);
  EXPECT_TRUE(spec.skip_taskbar);
  EXPECT_TRUE(spec.fullscreen);
  EXPECT_FALSE(spec.resizable);
  EXPECT_EQ(spec.background_rgba, 0x212521ffu) << "the shopper sees the page's colour, not white, before it paints";
  ASSERT_TRUE(spec.monitor);
  EXPECT_EQ(displays::monitor_key(*spec.monitor), "HDMI-A-1");
  // The whole monitor is handed over, position included, not just its key.
  EXPECT_EQ(spec.monitor->x, 1920);

  displays::customer_display_sync(shell, *state, true, std::nullopt);
  EXPECT_EQ(shell.built.size(), 1u) << "an unchanged display is not rebuilt";
}

TEST_F(CustomerDisplay, ShellFailures) {
  till_on({kLaptop, kRight});
  FlakyShell shell(app);

  shell.fail_current = true;  // the till's own monitor unknown: the primary stands in
  // The failed query is swallowed and the primary is eDP-1, so HDMI-A-1 is still the other screen.
  EXPECT_EQ(displays::customer_display_sync(shell, *state, true, std::nullopt), result("HDMI-A-1"));
  shell.fail_current = false;

  // A marker that is no real monitor key: it shows below that a failed listing leaves the state
  // untouched.
  state->set_screen_id("kept");
  shell.fail_monitors = true;
  // The first pass lists the screens, the second syncs; both let the shell's exception through
  // unchanged.
  for (bool screens : {true, false}) {
    try {
      screens ? displays::customer_display_screens(shell)
              : displays::customer_display_sync(shell, *state, true, std::nullopt);
      ADD_FAILURE() << "listing failure not reported";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "monitor query failed");
    }
  }
  EXPECT_EQ(stored(), "kept");
  shell.fail_monitors = false;

  LogCapture log;
  // The window from the first sync is still open, so disabling does try to close it. The failure
  // is only logged, and the answer and the state both say closed.
  shell.fail_close = true;
  EXPECT_EQ(displays::customer_display_sync(shell, *state, false, std::nullopt), result(std::nullopt));
  EXPECT_TRUE(log.has_warn("app_lib::commands::customer_display", "customer_display: close failed: window is busy"));
  EXPECT_EQ(stored(), std::nullopt);
  shell.fail_close = false;

  // Closed on the fake itself, since the shell's failed close left the window up; the next sync
  // then has to build one.
  app->close_window("customer-display");
  shell.fail_create = true;
  try {
    displays::customer_display_sync(shell, *state, true, std::nullopt);
    ADD_FAILURE() << "build failure not reported";
  } catch (const std::exception& e) {
    // The shell's reason is kept after a prefix that tells the page what was being attempted.
    EXPECT_STREQ(e.what(), "Couldn't open the customer display: no display connection");
  }
  // The key is stored only after the window has been built, so a failed build leaves none behind.
  EXPECT_EQ(stored(), std::nullopt);
}
