/*
 * Checks how run() starts the registered plugins: it calls them in the order they were added,
 * returns the code given to end_before_start, and throws when a plugin fails.
 */
#include "brenvik/shell/shell.h"

#include <gtest/gtest.h>

namespace brenvik::shell {
namespace {

// Plugins initialise before the display is opened, so none is needed here.
TEST(ShellPlugins, InitialiseInRegistrationOrder) {
  auto shell = Shell::create({}, {.workers = 1, .blocking_threads = 1});
  std::vector<std::string> order;
  for (auto name : {"updater", "store", "deep-link", "log", "single-instance"})
    shell->plugins().add(name, [&order, name](Shell& s) {
      order.push_back(name);
      // The name is pushed first, so the size reaches 5 inside the fifth and last plugin, once the
      // other four have run.
      if (order.size() == 5) s.end_before_start(7);
    });
  // A name that is already registered is refused at add(), before run() is called.
  EXPECT_THROW(shell->plugins().add("log"), std::logic_error);
  EXPECT_EQ(shell->run({"brenvik-pos", "a"}), 7);  // ended before opening any window
  EXPECT_EQ(order, (std::vector<std::string>{"updater", "store", "deep-link", "log", "single-instance"}));
  EXPECT_EQ(shell->args(), (std::vector<std::string>{"brenvik-pos", "a"}));
}

TEST(ShellPlugins, AFailingPluginEndsTheStart) {
  auto shell = Shell::create({}, {.workers = 1, .blocking_threads = 1});
  bool later_ran = false;
  shell->plugins().add("store", [](Shell&) { throw std::runtime_error("store is broken"); });
  shell->plugins().add("log", [&](Shell&) { later_ran = true; });
  try {
    shell->run({"brenvik-pos"});
    FAIL() << "run returned";
  } catch (const std::runtime_error& e) {
    // The plugin's own message is kept, behind a prefix that run() adds.
    EXPECT_STREQ(e.what(), "running the application failed: store is broken");
  }
  EXPECT_FALSE(later_ran);
}

}  // namespace
}  // namespace brenvik::shell
