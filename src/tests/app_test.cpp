/*
 * Checks the application layer from window events up to a whole start. The first tests use a fake
 * application handle or none, and cover the display-closing rule, the built context and the
 * command table. The AppStart tests use the real shell, with data, cache and runtime folders
 * redirected to a temporary directory through environment variables. Those must be set before a
 * context or shell is made, which is why the fixture does it in SetUp.
 */
#include "lib/app.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>

#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/logging/log.h"
#include "brenvik/shell/instance_guard.h"
#include "commands.h"

namespace brenvik::app {
namespace {

using ipc::testing::FakeApp;

// A global counter, because on_main_window_event takes a plain function pointer and a capturing
// lambda cannot become one.
int closes = 0;
void count_close(ipc::AppHandle&) { ++closes; }

TEST(WindowEvents, OnlyTheDestructionOfMainClosesTheDisplay) {
  auto app = FakeApp::create();
  struct Case {
    std::string_view label;
    shell::WindowEvent event;
    int closes;
  } cases[] = {
      {"main", shell::WindowEvent::Destroyed, 1},
      {"main", shell::WindowEvent::CloseRequested, 0},
      {"customer-display", shell::WindowEvent::Destroyed, 0},
      {"receipt-1", shell::WindowEvent::Destroyed, 0},
      {"Main", shell::WindowEvent::Destroyed, 0},
  };
  // The counter restarts for each case, so a close counted in one cannot hide a missing one in the
  // next. The "Main" case pins down that labels are compared with case.
  for (const auto& c : cases) {
    closes = 0;
    on_main_window_event(*app, c.label, c.event, count_close);
    EXPECT_EQ(closes, c.closes) << c.label;
  }
}

TEST(AppContext, BuiltOnItsOwnThreadWithTheTillWindowAndTheStartPage) {
  AppContext ctx = obtain_app_context();
  EXPECT_EQ(ctx.identifier, "com.brenvik.pos");
  // The same expression assemble uses to name the log file, so a changed package name shows up
  // here.
  EXPECT_EQ(ctx.package_name + ".log", "Brenvik POS.log");
  EXPECT_EQ(ctx.main_window.label, "main");
  EXPECT_EQ(ctx.main_window.title, "Brenvik");
  EXPECT_EQ(ctx.main_window.url, "index.html");
  EXPECT_EQ(ctx.main_window.width, 800);
  EXPECT_EQ(ctx.main_window.height, 600);
  EXPECT_EQ(ctx.main_window.background_rgba, 0x212521ffu);
  // assemble reads the deep-link schemes from exactly this path in the settings.
  EXPECT_EQ(ctx.plugin_settings["deep-link"]["desktop"]["schemes"], ipc::Json::array({"com.brenvik.pos"}));

  ASSERT_NE(ctx.assets, nullptr);
  const auto* index = ctx.assets->resolve("/");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->content_type, "text/html");
  EXPECT_NE(shell::AssetIndex::load(*index).find("<html"), std::string::npos);
  // Loads every bundled asset once, so one that cannot be unpacked fails here with its path
  // instead of when a page asks for it.
  for (const auto& e : ctx.assets->entries()) EXPECT_NO_THROW(shell::AssetIndex::load(e)) << e.path;
}

TEST(AppContext, ContextThreadHasAnEightMebibyteStack) {
  std::size_t stack = 0;
  // The lambda writes to a local by reference, which relies on the helper returning only after its
  // thread has finished.
  run_on_thread_with_stack(
      [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
      },
      kContextStackBytes);
  // At least 8388608 bytes; the system may round a stack size up, so equality would be too strict.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  // An exception that left a thread's function would end the process, so the helper has to carry
  // it over to the caller.
  EXPECT_THROW(run_on_thread_with_stack([] { throw std::runtime_error("boom"); }, kContextStackBytes),
               std::runtime_error);
}

// The three steps also show that api_base reads the variable on each call and keeps no earlier
// value. The last unsetenv leaves the default in place for later tests.
TEST(AppContext, ApiBaseFromTheEnvironment) {
  ::unsetenv("BRENVIK_API_BASE");
  EXPECT_EQ(api_base(), "http://127.0.0.1:8787");
  ::setenv("BRENVIK_API_BASE", "http://127.0.0.1:9999", 1);
  EXPECT_EQ(api_base(), "http://127.0.0.1:9999");
  ::unsetenv("BRENVIK_API_BASE");
}

TEST(CommandTable, HoldsOnlyThePagesCommandsAndTestHooksOnlyWhenAskedFor) {
  static const char* const kPageCommands[] = {
      "db_use_user", "execute_local", "execute_local_transaction", "query_local", "hydrate_catalog",
      "get_device_info", "start_oauth_server", "reverse_geocode", "test_download_speed", "sync_fetch_page",
      "sync_configure", "sync_set_auth", "sync_activate", "sync_deactivate", "sync_status", "sync_ingest",
      "sync_catch_up", "sync_resync", "sync_kick", "sync_list_conflicts", "sync_resolve_conflict",
      "html_to_pdf", "list_printers", "printer_print", "printer_find_network", "printer_check_network",
      "printer_find_ble", "printer_load_image", "resolve_media", "resolve_media_many", "preload_media",
      "get_cache_usage", "get_cache_health", "clear_image_cache", "clear_video_cache", "clear_cache",
      "cleanup_cache", "verify_cache_integrity", "get_cache_limits", "update_cache_limits",
      "customer_display_screens", "customer_display_sync", "write_pole_display", "test_pole_display",
      "list_serial_ports", "plugin:opener|open_url", "encode_webp", "plugin:fs|write_file",
      "plugin:updater|check", "plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install",
      "plugin:app|name", "plugin:app|version", "plugin:app|identifier"};
  // Makes a change to the list deliberate: adding or dropping a name fails the build until this
  // number is changed too.
  static_assert(std::size(kPageCommands) == 55);
  auto plain = build_command_table({});
  // Counts the listed names that are registered. With 55 registered and all listed, 55 equals 55;
  // one extra unlisted command makes it 55 against 56 and fails.
  std::size_t known = 0;
  for (const char* name : kPageCommands) known += plain.contains(name) ? 1 : 0;
  EXPECT_EQ(known, plain.size()) << "a registered command is not one of the pages' commands";
  EXPECT_FALSE(plain.contains("__test_echo"));
  auto table = build_command_table({.test_hooks = true});
  auto app = FakeApp::create();

  auto echo = app->call(table, "__test_echo", {{"n", 1}}, "main");
  ASSERT_TRUE(echo.ok);
  EXPECT_EQ(echo.value, ipc::Json({{"args", {{"n", 1}}}, {"window", "main"}}));
  // The arguments did not ask for quiet, so exactly one event is expected, sent to the calling
  // window.
  auto events = app->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "test://echo");

  auto inline_echo = app->call(table, "__test_echo_inline", {{"n", 2}});
  EXPECT_TRUE(inline_echo.answered_on_calling_thread);
  // Names must match exactly. The trailing space belongs to the requested name, hence the two
  // spaces in the answer.
  EXPECT_EQ(app->call(table, "__test_echo ", {}).value, "Command __test_echo  not found");
}

TEST(CommandTable, AnswersWhatTheProgramIs) {
  auto table = build_command_table({.version = "0.1.41", .name = "Brenvik POS", .identifier = "com.brenvik.pos"});
  auto app = FakeApp::create();
  // Each answer has to be the option passed in above, given on the calling thread and not from a
  // task.
  for (const auto& [query, answer] : {std::pair{"plugin:app|version", "0.1.41"}, std::pair{"plugin:app|name", "Brenvik POS"},
                                      std::pair{"plugin:app|identifier", "com.brenvik.pos"}}) {
    auto got = app->call(table, query, ipc::Json::object(), "main");
    ASSERT_TRUE(got.ok) << query;
    EXPECT_EQ(got.value, answer) << query;
    EXPECT_TRUE(got.answered_on_calling_thread) << query;
  }
}

}  // namespace
}  // namespace brenvik::app

namespace brenvik::app {
namespace {

// Gives each test its own folders, so a start under test does not touch the account's real data or
// meet a running program's socket.
class AppStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/brenvik-app-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    // Only the runtime folder is created here, since the instance socket is placed in it; data and
    // cache are left to the code under test.
    std::filesystem::create_directories(dir_ / "run");
    ::setenv("BRENVIK_DATA_DIR", (dir_ / "data").c_str(), 1);
    ::setenv("BRENVIK_CACHE_DIR", (dir_ / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  }
  void TearDown() override {
    // The log file lies under the cache folder, so it is closed before the tree is removed.
    log::close_file_output();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(AppStart, PluginsInTheirFixedOrder) {
  AppContext ctx = build_app_context();
  auto app = shell::Shell::create(shell_config(ctx, false), {.workers = 1, .blocking_threads = 1});
  assemble(*app, ctx, false);
  // The shell initialises plugins in this order. "log" stands before "single-instance" so that a
  // start which only hands over is logged too.
  EXPECT_EQ(app->plugins().names(), (std::vector<std::string>{"updater", "store", "deep-link", "shell", "sql",
                                                              "opener", "fs", "log", "single-instance"}));
}

// With an instance already listening, a start hands its arguments over and ends with status 0 before
// it opens the display (there is none here) or any window.
TEST_F(AppStart, LaterStartHandsOverAndEndsWithoutAWindow) {
  std::vector<shell::SecondStart> received;
  // The path has to equal the one run works out from the identifier and XDG_RUNTIME_DIR. Otherwise
  // run would find no listener and carry on as the first instance.
  auto first = shell::InstanceGuard::acquire(dir_ / "run" / "com.brenvik.pos.sock", {{"first"}, "/"},
                                             [&](shell::SecondStart s) { received.push_back(std::move(s)); });
  ASSERT_EQ(first.role, shell::InstanceGuard::Role::First);
  const char* display = std::getenv("DISPLAY");
  // Copied before unsetenv, after which the pointer from getenv may no longer be read; later it is
  // only tested for null.
  std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  // With DISPLAY removed, a start that got as far as opening a window could not pass unnoticed.
  EXPECT_EQ(run({"brenvik-pos", "com.brenvik.pos://pair?code=9"}), 0);
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_EQ(received.size(), 1u);
  // The list arrives whole, program name included, just as the deep-link handler receives it.
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"brenvik-pos", "com.brenvik.pos://pair?code=9"}));
  // The log sink ran before the guard: its folder is there.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "cache" / "logs"));
}

}  // namespace
}  // namespace brenvik::app
