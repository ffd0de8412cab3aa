// Internals of the window shell, shared by its source files. GTK and WebKit objects here are touched
// on the main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "brenvik/shell/navigation.h"
#include "brenvik/shell/shell.h"

namespace brenvik::shell {

inline constexpr std::string_view kLogTarget = "brenvik_shell";

// The data every signal handler of one window gets.
struct WindowSignals {
  Shell::Impl* impl;
  std::string label;
};

struct Window {
  std::string label;
  std::unique_ptr<WindowSignals> signals;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // The address the shell itself last loaded into the view and not yet seen in the policy signal:
  // the one navigation of the window that no page asked for (a test window may show another origin).
  std::optional<std::string> shell_load;
};

struct Shell::Impl {
  Shell* self = nullptr;
  ShellConfig config;
  std::thread::id main_thread;
  ipc::StateStore state;
  rt::Runtime runtime;
  PluginRegistry plugins;
  Dispatcher dispatcher;
  std::shared_ptr<const Grants> grants;
  SetupHook setup_hook;
  WindowEventHandler window_events;
  std::map<std::string, SchemeHandlerFn, std::less<>> schemes;
  std::vector<std::string> args;
  std::optional<int> early_exit;
  bool software_rendering = false;  // no GPU: the web views never ask for hardware acceleration

  // Main thread only.
  WebKitWebContext* context = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  // The window that last had the keyboard among those that may take it: what a window that may not
  // is given anyway is handed on to it (windows.cpp).
  std::string keyboard_owner;
  bool setup_done = false;
  std::vector<std::function<void()>> held_until_setup;
  bool quitting = false;
  std::optional<std::string> setup_failure;
  std::optional<int> start_ended;  // by the setup hook, with this exit code
  // Started with the automation flag: views are made controllable by WebDriver (automation.h).
  bool automation = false;
  bool automation_main_handed = false;
  int automation_windows = 0;

  // Set once the event loop has ended: waits for the main thread give up.
  std::atomic<bool> stopped{false};

  // Where the windows may go (windows.cpp).
  NavigationPolicy navigation;

  Impl(ShellConfig c, rt::Runtime::Options o)
      : config(std::move(c)), runtime(o), navigation(config.app_scheme, config.open_pattern) {}

  // Runs `fn` on the main thread and waits for its result (at once when already there).
  template <class F>
  auto on_main(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    if (std::this_thread::get_id() == main_thread) return fn();
    if (stopped) throw std::runtime_error("the window shell has stopped");
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto done = task->get_future();
    self->post([task] { (*task)(); });
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (stopped) throw std::runtime_error("the window shell has stopped");
    return done.get();
  }

  // main thread
  void create_context();
  void allow_automation();
  Window& open_window(const std::string& label, const std::string& url, const std::string& title, int width,
                      int height, std::uint32_t background_rgba);
  Window* find(std::string_view label);
  void on_destroyed(const std::string& label);
  void deliver(Window& w, std::string_view event, const ipc::Json& payload);
  void handle_message(Window& w, WebKitScriptMessageReply* reply, JSCValue* value);
  void dispatch(const std::string& label, std::string command, ipc::Json args, ipc::Responder respond);
  std::string page_url(std::string_view url) const;
  void serve_app(WebKitURISchemeRequest* request);
  void serve_custom(WebKitURISchemeRequest* request);
  // The policy signal's verdict on a page's navigation or new-window request; true when handled.
  bool decide_policy(Window& w, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
};

// The monitor in physical pixels, as commands see it.
ipc::Monitor to_monitor(GdkMonitor* monitor);
// The index of the GDK monitor that `m` describes (same physical geometry), or -1.
int find_monitor(const ipc::Monitor& m);

}  // namespace brenvik::shell
