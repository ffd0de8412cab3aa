// The application: process entry, the builder that assembles the window shell, the application
// context and the callbacks the shell calls (setup hook, window events).
//
// Everything here runs on the main thread, except `build_app_context`, which runs on a thread of its
// own with an 8 MiB stack while the main thread waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/ipc/command_table.h"
#include "brenvik/shell/assets.h"
#include "brenvik/shell/grants.h"
#include "brenvik/shell/shell.h"

namespace brenvik::app {

inline constexpr std::string_view kLogTarget = "app_lib";

// The configuration the program is built with; fixed at build time.
struct AppContext {
  std::string product_name = "Brenvik POS";
  std::string version = "0.1.41";
  std::string identifier = "com.brenvik.pos";
  std::string package_name = "Brenvik POS";
  std::string description;
  shell::WindowConfig main_window;
  ipc::Json plugin_settings;  // plugin name -> settings, in plugin order
  const shell::AssetIndex* assets = nullptr;
  // From the web build. With no web build behind the program the grants are empty and every
  // command of the dispatcher goes to "main" alone (see `command_grants_for`).
  std::vector<shell::CommandGrant> command_grants;
  std::vector<shell::PermissionGrant> permission_grants;
  // HTML path -> the completed Content-Security-Policy of that page.
  std::map<std::string, std::string, std::less<>> page_policies;
};

AppContext build_app_context();

// Generated at build time from the web build's app-context.json: overwrites the built-in defaults
// and returns true, or returns false when the program was built without the web application.
bool fill_built_context(AppContext& ctx);

// The grants the shell checks calls against: the context's, with every command of `table` governed,
// so that a command the context does not grant is refused. Without context grants, "main" gets every
// command of the table. The test-hook commands ("__test_*") go to every window.
std::shared_ptr<const shell::Grants> command_grants_for(const AppContext& context, const ipc::CommandTable& table);

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Runs `fn` on a new thread with that stack size and waits for it; rethrows what `fn` threw. Throws
// std::runtime_error("unable to create thread with 8MiB stack") when the thread cannot start.
void run_on_thread_with_stack(const std::function<void()>& fn, std::size_t stack_bytes);

// Runs `build_app_context` on a thread with an 8 MiB stack and waits for it. Throws
// std::runtime_error("unable to create thread with 8MiB stack") when that thread cannot start.
AppContext obtain_app_context();

// The backend's API base for the pages: $BRENVIK_API_BASE, else the local backend double.
std::string api_base();

// What a page policy names for the backend at `api_base`: its http(s) origin and the ws(s) origin of
// its realtime socket ("http://127.0.0.1:9999", "ws://127.0.0.1:9999"; a default port is left out).
// Empty, with a warning in the log, when `api_base` is not an http(s) URL whose host a policy can
// name as it stands.
std::vector<std::string> backend_sources(const std::string& api_base);

// `policy` with each of `sources` that its connect-src lacks added at the end of that directive; a
// policy without connect-src is returned as it is.
std::string with_connect_sources(std::string policy, const std::vector<std::string>& sources);

// The same for any one directive ("img-src", "media-src", ...).
std::string with_sources(std::string policy, std::string_view directive, const std::vector<std::string>& sources);

// The media CDN's https origin as a page policy names it ("https://127.0.0.1:8443"); empty when
// `media_base` is not an https URL whose host a policy can name.
std::vector<std::string> media_sources(const std::string& media_base);

// The media CDN's base for the pages: $BRENVIK_MEDIA_BASE, or empty (the pages use their own default).
std::string media_base();

// The certificate bundle the media downloads trust instead of the system's: $BRENVIK_TEST_CA_FILE,
// honoured only in a start with the test hooks.
std::optional<std::string> test_ca_file();

// What the media downloads (the media cache, pictures of print documents) trust besides the system's
// authorities: a bundle and the one origin it stands for (none: every address).
struct MediaTrust {
  std::string ca_file;
  std::optional<std::string> origin;
};

// In a start with the test hooks, test_ca_file() for every address. Otherwise $BRENVIK_MEDIA_CA_FILE,
// for the origin of media_base() alone and only when that base is https on this machine (a local
// backend's media server, as the run command starts it); a base anywhere else is never vouched for
// by a local file. Nothing else (updates, the pages) trusts it.
std::optional<MediaTrust> media_trust();

// The process entry: `run`, turning a failed start into a panic (message on standard error and in
// the log, exit status 101).
int process_main(int argc, char** argv);

// Builds the application, runs its event loop and returns when the last window is gone (or at once,
// with status 0, when another instance took over this start).
int run(std::vector<std::string> args);

// Until the customer displays are wired in, the destruction of "main" calls nothing.
void close_customer_display_hook(ipc::AppHandle& app);

// Screen tests drive the pole display through a pseudo-terminal pair, which is no serial port, so a
// start with --automation (which only the WebDriver gives) takes the serial ports it may open from
// BRENVIK_TEST_SERIAL_PORTS (device paths separated by ":") when that is set.
void use_stand_in_serial_ports();

// The shell's settings for this context: the till window, the pages' configuration (API base,
// version, and `automation` true in a start for WebDriver automation), the page policies with the
// backend of `api_base()` in connect-src, web storage in the data and cache directories, and the test
// hooks when on.
shell::ShellConfig shell_config(const AppContext& context, bool test_hooks, bool automation = false);

// Registers on the shell, in order, everything `run` gives it before it runs: the plugins, the media
// scheme, the single-instance guard, the managed start state, the window-event handler, the setup
// hook and the command dispatcher.
void assemble(shell::Shell& app, const AppContext& context, bool test_hooks);

// Window events: the destruction of the till window "main" closes the customer display; every other
// window or event does nothing.
void on_main_window_event(ipc::AppHandle& app, std::string_view label, shell::WindowEvent event,
                          void (*close_display)(ipc::AppHandle&) = close_customer_display_hook);

// The program's exit status when the shop database cannot be opened at start-up (a full disk, a data
// folder that cannot be resolved or made): the person has been told in a message window.
inline constexpr int kNoShopDatabaseStatus = 1;

// Runs once on the main thread after the till window exists and before any command is dispatched.
void setup_hook(shell::Shell& app);

// Registers the state the application manages from its start (the customer display's).
void manage_start_state(ipc::StateStore& state);

// The handler of the `brenvik-media` scheme.
shell::Shell::SchemeHandlerFn media_protocol_handler();

}  // namespace brenvik::app
