// The customer-display window in the real window shell, on the monitors of a Wayland compositor.
// Run by run_under_weston.sh (nested Weston with several outputs); prints each step and exits 0
// when every check held, 77 (skipped) when the shell names several monitors alike.
#include <chrono>
#include <future>
#include <iostream>
#include <set>
#include <thread>

#include "brenvik/displays/commands.h"
#include "brenvik/displays/customer_display.h"
#include "brenvik/displays/monitors.h"
#include "brenvik/shell/shell.h"

using brenvik::ipc::Json;
using brenvik::shell::Shell;
namespace displays = brenvik::displays;
using namespace std::chrono_literals;

namespace {

// Plain variables are enough here: the driver thread writes them, and main looks at them after
// joining that thread.
int failures = 0;
bool keys_collide = false;

// A failed check is counted and the run goes on, so one run reports several failures and the
// driver can still reach the closing of the till window.
void check(bool ok, const std::string& what) {
  std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
  if (!ok) ++failures;
}

struct Answer {
  bool ok = false;
  Json value;
};

// One command call as a page makes it: dispatched on the main thread, answered from anywhere.
Answer call(Shell& shell, const brenvik::ipc::CommandTable& table, const std::string& command, Json args) {
  // The responder shares ownership of the promise, so an answer that comes after the timeout still
  // finds it alive. Call this off the main thread: it blocks until a task posted to that thread
  // has been answered.
  auto answer = std::make_shared<std::promise<Answer>>();
  brenvik::ipc::Invoke inv;
  inv.command = command;
  inv.args = std::move(args);
  inv.window = "main";
  inv.app = shell.shared_from_this();
  inv.respond = brenvik::ipc::Responder([answer](bool ok, Json v) { answer->set_value({ok, std::move(v)}); });
  shell.post([&table, inv = std::move(inv)]() mutable { table.dispatch(std::move(inv)); });
  auto f = answer->get_future();
  // A missing answer becomes a failed one after 20 seconds, so the driver does not wait forever.
  if (f.wait_for(20s) != std::future_status::ready) return {false, "no answer"};
  return f.get();
}

// The compositor tells a window's monitor only once the window is mapped there.
std::optional<std::string> monitor_of(Shell& shell, const char* label, const std::optional<std::string>& want) {
  // Asks up to 100 times, 50 ms apart, so for about 5 seconds. Without `want` the first known key
  // ends the wait. With it the loop waits for that key, but returns the last one seen if it never
  // comes, and the caller's comparison then fails.
  std::optional<std::string> key;
  for (int i = 0; i < 100; ++i) {
    auto m = shell.current_monitor(label);
    key = m ? std::optional(displays::monitor_key(*m)) : std::nullopt;
    if (key && (!want || key == want)) break;
    std::this_thread::sleep_for(50ms);
  }
  return key;
}

// Runs on its own thread, because its steps wait for work done on the main thread. The steps build
// on each other: the till's monitor is found first, then the display is opened, then moved.
void drive(Shell& shell, const brenvik::ipc::CommandTable& table) {
  const auto till = monitor_of(shell, "main", std::nullopt);
  check(till.has_value(), "the till window is on a monitor");

  auto screens = call(shell, table, "customer_display_screens", Json::object());
  std::cout << "     screens: " << screens.value.dump() << std::endl;
  check(screens.ok && screens.value.size() >= 2, "customer_display_screens lists every monitor");
  std::set<std::string> ids;
  for (const auto& s : screens.value) ids.insert(s["id"].get<std::string>());
  // The set drops repeated ids, so fewer ids than screens means that two monitors share a key.
  if (ids.size() != screens.value.size()) {
    // Keys are names when the shell gives names; two monitors of one name cannot be told apart.
    keys_collide = true;
    shell.close_window("main");
    return;
  }
  std::vector<std::string> others;
  int tills = 0;
  for (const auto& s : screens.value) {
    if (s["isTill"] == true) {
      ++tills;
      check(s["id"] == *till, "the marked screen is the till's");
    } else {
      // Keeps the order of the answer, so others[0] is the monitor that a sync without a chosen
      // screen must pick.
      others.push_back(s["id"]);
    }
  }
  check(tills == 1, "exactly one screen is marked as the till's");
  if (others.empty()) return;

  auto opened = call(shell, table, "customer_display_sync", {{"enabled", true}, {"screen", nullptr}});
  std::cout << "     sync: " << opened.value.dump() << std::endl;
  check(opened.ok && opened.value["open"] == true && opened.value["screenId"] == others[0],
        "the display opens on the first monitor that is not the till's");
  // The answer names the monitor the display was meant for; this asks the shell where the window
  // really is.
  check(monitor_of(shell, "customer-display", others[0]) == others[0], "the window stands on that monitor");

  // Asking for the till's own monitor is not an error: the call succeeds and the display keeps its
  // place.
  auto till_asked = call(shell, table, "customer_display_sync", {{"enabled", true}, {"screen", *till}});
  check(till_asked.ok && till_asked.value["screenId"] == others[0], "asked for the till's monitor, it stays put");

  // Moving takes a third monitor; with two there is nowhere else to go and the step is left out.
  if (others.size() >= 2) {
    auto moved = call(shell, table, "customer_display_sync", {{"enabled", true}, {"screen", others[1]}});
    check(moved.ok && moved.value["screenId"] == others[1], "asked for another monitor, the answer names it");
    check(monitor_of(shell, "customer-display", others[1]) == others[1], "the window moved there");
  }

  // Destroying the till window sets off the event handler in main, whose effect is checked after
  // the shell has stopped.
  shell.close_window("main");
}

}  // namespace

int main(int, char** argv) {
  auto shell = Shell::create(brenvik::shell::ShellConfig{}, {.workers = 2, .blocking_threads = 2});
  // Registered before the shell runs, so that customer_display_sync finds it. The returned pointer
  // lets main read the same state at the end.
  auto state = displays::manage_customer_display_state(shell->state());
  brenvik::ipc::CommandTable table;
  displays::register_display_commands(table);
  // The table is captured by reference here and in the driver; it belongs to main and outlives
  // both.
  shell->set_dispatcher([&table](brenvik::ipc::Invoke inv) { return table.dispatch(std::move(inv)); });
  shell->set_window_event_handler([](Shell& s, std::string_view label, brenvik::shell::WindowEvent event) {
    // The label test matters, because the display is a window too and its own events must not lead
    // back here.
    if (label == "main" && event == brenvik::shell::WindowEvent::Destroyed) displays::close_customer_display(s);
  });
  // Declared outside the hook, since the hook starts the thread and main joins it.
  std::thread driver;
  shell->set_setup_hook([&](Shell& s) {
    brenvik::ipc::WindowSpec till;
    till.label = "main";
    till.url = "index.html";
    till.title = "till";
    s.create_window(till);
    // Started after the till window has been created, as the first step looks for that window's
    // monitor.
    driver = std::thread([&] { drive(*shell, table); });
  });
  shell->run({argv[0]});
  // After the join the counters are final and no check is still running.
  if (driver.joinable()) driver.join();

  // Comes before the closing checks, because the driver stopped without ever opening the display.
  if (keys_collide) {
    std::cout << "SKIPPED: the window shell reports the same name for several monitors, so their keys collide"
              << std::endl;
    return 77;
  }
  check(!state->screen_id().has_value(), "closing the till window left no screen id");
  check(!shell->has_window("customer-display"), "the display closed with the till window");
  std::cout << (failures ? "FAILED" : "PASSED") << std::endl;
  return failures ? 1 : 0;
}
