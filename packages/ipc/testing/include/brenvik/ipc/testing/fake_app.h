// An application without windows, for driving commands in-process through the same dispatch path
// as the shell (CommandTable::dispatch onwards).
//
//   FakeApp app;
//   app.state().manage(std::make_shared<SyncHost>(...));
//   auto answer = app.call(table, "query_local", {{"sql", "SELECT 1"}});
//   EXPECT_TRUE(answer.ok);
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/ipc/command_table.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::ipc::testing {

struct Answer {
  bool found = true;   // false: the table did not know the name ("Command X not found")
  bool ok = false;     // resolved (true) or rejected (false)
  Json value;
  bool answered_on_calling_thread = false;  // answered inline, by the thread that dispatched
};

struct EmittedEvent {
  std::string target;  // "" for every window
  std::string event;
  Json payload;
};

class FakeApp : public AppHandle, public std::enable_shared_from_this<FakeApp> {
 public:
  // A command answered from a runtime thread may drop the last reference there; the runtime cannot
  // be joined from its own thread, so that destruction moves to a thread of its own.
  static std::shared_ptr<FakeApp> create() {
    return std::shared_ptr<FakeApp>(new FakeApp(), [](FakeApp* app) {
      if (app->runtime_.on_runtime_thread())
        std::thread([app] { delete app; }).detach();
      else
        delete app;
    });
  }

  StateStore& state() override { return state_; }
  rt::Runtime& runtime() override { return runtime_; }
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;

  bool has_window(std::string_view label) override;
  void create_window(const WindowSpec& spec) override;
  void close_window(std::string_view label) override;
  void move_window_to(std::string_view label, const Monitor& monitor) override;
  std::vector<Monitor> monitors() override { return monitors_; }
  std::optional<Monitor> current_monitor(std::string_view label) override;
  std::optional<Monitor> primary_monitor() override;

  // Dispatches one call from `window` and waits up to `timeout` for its answer.
  Answer call(const CommandTable& table, const std::string& command, Json args = Json::object(),
              const std::string& window = "main",
              std::chrono::milliseconds timeout = std::chrono::seconds(30));

  std::vector<EmittedEvent> events();
  // Waits until an event of that name was emitted (or the timeout passes); returns its payload.
  std::optional<Json> wait_event(const std::string& event, std::chrono::milliseconds timeout);

  // Windows and monitors, for the display commands.
  std::vector<std::string> windows;
  std::vector<Monitor> monitors_;
  std::optional<std::size_t> main_monitor_index;
  std::optional<std::size_t> primary_monitor_index;
  std::map<std::string, Monitor> window_monitor;

 private:
  FakeApp() : runtime_(rt::Runtime::Options{.workers = 4, .blocking_threads = 8}) {}
  StateStore state_;
  rt::Runtime runtime_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EmittedEvent> events_;
};

}  // namespace brenvik::ipc::testing
