// The window shell: GTK 3 windows with WebKitGTK web views, the pages' script bridge, the custom URL
// schemes, managed state and the process's runtime. It is the application handle that commands see.
//
// Threads: `create`, the set-up calls (`set_*`, `register_scheme`, `plugins`) and `run` belong to the
// main thread, before `run`. Everything the pages cause (dispatch, scheme handlers, window events,
// the setup hook) happens on the main thread. The AppHandle calls may come from any thread; window
// and monitor calls made elsewhere are run on the main thread while the caller waits, so never make
// them while holding a lock the main thread may need, nor from the setup hook's waiting worker.
// Lifetime: the shell is shared (commands hold it through `Invoke::app`); its runtime is shut down
// when `run` returns, after which window calls from other threads fail with std::runtime_error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/ipc/invoke.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/shell/assets.h"
#include "brenvik/shell/grants.h"
#include "brenvik/shell/plugins.h"
#include "brenvik/shell/scheme.h"

namespace brenvik::shell {

// A window the shell opens by itself at start.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // a page of the application's own origin
  std::string title;
  int width = 800;  // logical pixels
  int height = 600;
  std::uint32_t background_rgba = 0xffffffff;  // shown before the page paints
};

struct ShellConfig {
  std::string identifier = "com.brenvik.pos";
  // The application's own origin: <app_scheme>://localhost/, served from `assets`.
  std::string app_scheme = "brenvik";
  const AssetIndex* assets = nullptr;
  std::vector<WindowConfig> windows;
  // The Content-Security-Policy of each HTML page ("/index.html" -> policy): sent as the response
  // header and as a meta element in the page's head. A page without an entry is served as it is.
  std::map<std::string, std::string, std::less<>> page_policies;
  // Handed to every page as window.__BRENVIK__.config.
  ipc::Json page_config = ipc::Json::object();
  // Where the web views keep local storage, IndexedDB and their caches.
  std::filesystem::path storage_dir;
  std::filesystem::path web_cache_dir;
  // Scripts run in every page after it has loaded (test hooks).
  std::vector<std::string> page_scripts;
  // Test hooks: page console messages to standard output, and a bare script-message echo handler
  // ("brenvikEcho") that the bridge benchmark measures against.
  bool console_to_stdout = false;
  bool echo_handler = false;
  // The shell's open rule (the `shell` plugin's "open" setting): an outside address a page follows
  // or opens a window to goes to `open_in_browser` only when it matches (navigation.h).
  std::string open_pattern = "^https://";
  // Hands an address to the system browser; nullopt when handed over, else the desktop's error text.
  // Run on the blocking pool. Without it outside addresses are refused like any other.
  std::function<std::optional<std::string>(const std::string& url)> open_in_browser;
  // Keep the engine's compositor even without a GPU (its painting still on the CPU, gpu.h). A start
  // for WebDriver automation sets it: on the CPU path a WebDriver screenshot of a page that no
  // longer repaints never completes (WebKitGTK 2.50).
  bool default_rendering = false;
};

enum class WindowEvent { CloseRequested, Destroyed };

class Shell : public ipc::AppHandle, public std::enable_shared_from_this<Shell> {
 public:
  // Returns false for a name it does not know (the call is then rejected with
  // "Command <name> not found"); otherwise owns the call and answers it exactly once.
  using Dispatcher = std::function<bool(ipc::Invoke)>;
  using SetupHook = std::function<void(Shell&)>;
  using WindowEventHandler = std::function<void(Shell&, std::string_view label, WindowEvent)>;
  using SchemeHandlerFn = std::function<SchemeResponse(ipc::AppHandle&, const SchemeRequest&)>;

  // The calling thread becomes the main thread. Owns a runtime built with `runtime_options`.
  static std::shared_ptr<Shell> create(ShellConfig config, rt::Runtime::Options runtime_options = {});
  ~Shell() override;

  PluginRegistry& plugins();
  void set_dispatcher(Dispatcher dispatcher);
  // Who may call what: every call of a page is checked against these grants before the dispatcher
  // sees it, and a refused call is rejected with the grants' refusal text. Without grants every
  // window may call every command. Before `run`.
  void set_grants(std::shared_ptr<const Grants> grants);
  // Runs once on the main thread after the start windows were created (their pages loading) and
  // before any command of a page is dispatched. When it throws, the loop ends and `run` throws
  // "Failed to setup app: error encountered during setup hook: " + the error.
  void set_setup_hook(SetupHook hook);
  // Called on the main thread for every window's close request and destruction.
  void set_window_event_handler(WindowEventHandler handler);
  // A custom URL scheme (secure, CORS-enabled) answered by `handler`; without a handler every
  // request is answered 404 "Not Found". Before `run`.
  void register_scheme(std::string scheme, SchemeHandlerFn handler = {});
  // Replaces a registered scheme's handler; main thread, any time.
  void set_scheme_handler(std::string_view scheme, SchemeHandlerFn handler);

  // The program's arguments (program path first) as given to `run`.
  const std::vector<std::string>& args() const;
  // From a plugin's init: end the start without opening any window; `run` returns `code`.
  void end_before_start(int code);
  // From the setup hook, when the program cannot go on: hides the start windows, tells the person in
  // a message window (titled as the first start window, `message` in bold over `detail`, one Close
  // button) and waits until it is closed; once the hook returns, the loop ends without the setup
  // having finished (no page message is dispatched) and `run` returns `code`.
  void end_start_with_message(int code, const std::string& message, const std::string& detail);

  // Initialises the plugins in order, opens the display, creates the start windows, runs the setup
  // hook and the event loop until the last window is gone. Returns the process's exit code. Throws
  // std::runtime_error("running the application failed: ...") when the start fails.
  int run(std::vector<std::string> args);

  // Runs `fn` on the main thread later; any thread.
  void post(std::function<void()> fn);
  bool on_main_thread() const;

  // AppHandle
  ipc::StateStore& state() override;
  rt::Runtime& runtime() override;
  void emit(std::string_view event, const ipc::Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const ipc::Json& payload) override;
  bool has_window(std::string_view label) override;
  void create_window(const ipc::WindowSpec& spec) override;
  void close_window(std::string_view label) override;
  void move_window_to(std::string_view label, const ipc::Monitor& monitor) override;
  std::vector<ipc::Monitor> monitors() override;
  std::optional<ipc::Monitor> current_monitor(std::string_view label) override;
  std::optional<ipc::Monitor> primary_monitor() override;

  struct Impl;

 private:
  Shell(ShellConfig config, rt::Runtime::Options runtime_options);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brenvik::shell
