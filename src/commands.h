// The table of every command the pages may call, assembled in one place.
//
// Built once on the main thread before the shell runs; read-only afterwards, so dispatching from it
// is safe on the main thread while tasks run.
#pragma once

#include <optional>
#include <string>

#include "brenvik/ipc/command_table.h"
#include "brenvik/shell/shell.h"
#include "lib/app.h"

namespace brenvik::app {

struct CommandOptions {
  bool test_hooks = false;  // BRENVIK_TEST_HOOKS=1: the "__test_*" commands
  // What the media cache trusts besides the system's authorities (media_trust()); pictures for print
  // documents come from the same CDN.
  std::optional<MediaTrust> media_trust;
  // The running version and the context's plugin settings (the updater's endpoint and key).
  std::string version;
  ipc::Json plugin_settings;
  // The product's name and identifier: with the version, what "plugin:app|name", "plugin:app|version"
  // and "plugin:app|identifier" answer.
  std::string name;
  std::string identifier;
};

ipc::CommandTable build_command_table(const CommandOptions& options);

// Test-only commands, registered only when the test hooks are on:
//   __test_echo (task): answers {"args": args, "window": label} and emits "test://echo" with the
//     args to the calling window (unless args.quiet is true);
//   __test_echo_inline (inline): answers the args;
//   __test_window_ops (task): lists the monitors, opens, moves and closes a window "test-window"
//     and answers what it saw;
//   __test_open_window (task, `label`, `url`): opens a window;
//   __test_close_window (task, `label`): closes that window;
//   __test_report (inline): writes "E2E-REPORT " + the args as compact JSON as one line to standard
//     output, and answers null.
void register_test_hook_commands(ipc::CommandTable& table);

// Test-only URL scheme "brenvik-test": a small HTML page for paths ending in ".html" (a page of
// another origin); otherwise JSON {"path","method","range"} of the request, 206
// when it carried a Range header, with the path also in the header "X-Test-Path".
shell::Shell::SchemeHandlerFn test_scheme_handler();

}  // namespace brenvik::app
