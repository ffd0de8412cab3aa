/*
 * Gives the screen tests something to call: a scheme handler that echoes requests, and commands
 * that echo arguments, exercise window calls or print a report. The application registers both
 * only when the test hooks are on. Commands marked Task run as tasks, while Inline ones answer on
 * the calling thread, so both ways of dispatching can be tested.
 */
#include <cstdio>
#include <mutex>

#include "brenvik/ipc/invoke.h"
#include "brenvik/shell/shell.h"
#include "commands.h"

namespace brenvik::app {

shell::Shell::SchemeHandlerFn test_scheme_handler() {
  return [](ipc::AppHandle&, const shell::SchemeRequest& request) {
    shell::SchemeResponse response;
    // A path ending in .html gets a small page to load as a foreign document; every other path
    // gets the JSON echo below.
    if (request.path.ends_with(".html")) {
      response.headers = {{"Content-Type", "text/html"}};
      response.body = "<!DOCTYPE html><title>foreign</title><p>A page from another origin.</p>";
      return response;
    }
    // Only the status reflects a range: a request with "bytes=0-9" gets 206, yet the body is still
    // the whole echo.
    response.status = request.header("Range").empty() ? 200 : 206;
    // The page's origin differs from this scheme's, so the browser lets a script read the reply
    // only with the allow header, and X-Test-Path only because it is exposed.
    response.headers = {{"Content-Type", "application/json"},
                        {"Access-Control-Allow-Origin", "*"},
                        {"Access-Control-Expose-Headers", "X-Test-Path"},
                        {"X-Test-Path", request.path}};
    response.body =
        ipc::Json{{"path", request.path}, {"method", request.method}, {"range", request.header("range")}}
            .dump();
    return response;
  };
}

void register_test_hook_commands(ipc::CommandTable& table) {
  table.add("__test_echo", ipc::Runs::Task, [](ipc::Invoke& inv) {
    // The object check comes first because value() throws on other JSON types. With {"quiet":
    // true} the caller gets the answer but no event.
    if (!(inv.args.is_object() && inv.args.value("quiet", false)))
      inv.app->emit_to(inv.window, "test://echo", inv.args);
    return ipc::Json{{"args", inv.args}, {"window", inv.window}};
  });
  // The window and monitor calls of the application handle, made from a task as commands make them.
  table.add("__test_window_ops", ipc::Runs::Task, [](ipc::Invoke& inv) {
    auto& app = *inv.app;
    // No monitor becomes null as a whole, which a test can tell from a monitor that merely has no
    // name.
    auto monitor_json = [](const std::optional<ipc::Monitor>& m) -> ipc::Json {
      if (!m) return nullptr;
      return {{"name", m->name ? ipc::Json(*m->name) : ipc::Json(nullptr)},
              {"width", m->width},
              {"height", m->height},
              {"x", m->x},
              {"y", m->y}};
    };
    ipc::Json out;
    auto monitors = app.monitors();
    out["monitors"] = ipc::Json::array();
    for (const auto& m : monitors) out["monitors"].push_back(monitor_json(m));
    out["current"] = monitor_json(app.current_monitor(inv.window));
    out["primary"] = monitor_json(app.primary_monitor());
    // "before", "created" and "closed" sample has_window around the calls, showing whether each
    // had taken effect when it returned.
    out["before"] = app.has_window("test-window");
    ipc::WindowSpec spec{.label = "test-window",
                         .url = "index.html#/display",
                         .title = "Test",
                         .decorations = false,
                         .focusable = false,
                         .skip_taskbar = true,
                         .fullscreen = true,
                         .resizable = false,
                         .background_rgba = 0x212521ff,
                         .monitor = monitors.empty() ? std::nullopt : std::optional(monitors[0])};
    app.create_window(spec);
    out["created"] = app.has_window("test-window");
    // A second window with the same label is tried on purpose. Catching the exception puts its
    // text in the result and lets the close below still run.
    try {
      app.create_window(spec);
      out["duplicate"] = "created twice";
    } catch (const std::exception& e) {
      out["duplicate"] = e.what();
    }
    if (!monitors.empty()) app.move_window_to("test-window", monitors[0]);
    app.close_window("test-window");
    out["closed"] = !app.has_window("test-window");
    return out;
  });
  table.add("__test_open_window", ipc::Runs::Task, [](ipc::Invoke& inv) {
    ipc::WindowSpec spec;
    spec.label = ipc::arg<std::string>(inv, "label");
    spec.url = ipc::arg<std::string>(inv, "url");
    inv.app->create_window(spec);
    return ipc::Json(nullptr);
  });
  table.add("__test_close_window", ipc::Runs::Task, [](ipc::Invoke& inv) {
    inv.app->close_window(ipc::arg<std::string>(inv, "label"));
    return ipc::Json(nullptr);
  });
  // The inline counterpart of __test_echo; it sends no event.
  table.add("__test_echo_inline", ipc::Runs::Inline, [](ipc::Invoke& inv) { return inv.args; });
  table.add("__test_report", ipc::Runs::Inline, [](ipc::Invoke& inv) {
    // One mutex shared by all calls, so reports from different threads cannot mix within a line.
    static std::mutex out;
    std::lock_guard lock(out);
    // Compact output escapes line breaks inside strings, so one report is one line. Invalid UTF-8
    // is replaced instead of making dump throw.
    std::string line =
        "E2E-REPORT " + inv.args.dump(-1, ' ', false, ipc::Json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Output to a pipe is buffered, so without the flush a waiting reader would see the report
    // late.
    std::fflush(stdout);
    return ipc::Json(nullptr);
  });
}

}  // namespace brenvik::app
