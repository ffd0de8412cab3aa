// The updater as the application uses it: its settings from the context, the trial start of a newly
// installed version, and the restart into the version `current` points at.
//
// `begin_update_start` runs on the main thread before the shell; `mark_update_good` and
// `clear_update_leftovers` in the setup hook (the window exists; the pages have not touched the shop
// database yet; this program is the only instance); the restart from a task.
#pragma once

#include <string>
#include <vector>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/ipc/command_table.h"
#include "brenvik/updater/commands.h"

namespace brenvik::app {

struct AppContext;

// The settings the context and this build give the updater commands.
updater::UpdaterSettings updater_settings(const std::string& version, const ipc::Json& plugin_settings);

// The context's updater settings with what this build fixes (update_build.h) applied.
void apply_update_build(AppContext& ctx);

// Remembers the start's arguments for a restart and handles a trial start; a start of a new version
// that already failed once starts the previous version instead (this call then does not return).
void begin_update_start(const std::string& version, const std::vector<std::string>& args);

// The window is open: a trial start becomes the kept version.
void mark_update_good();

// Removes what installs and downloads cut short left behind (a staging folder in the installation, a
// package in the download folder): nothing of them is used again, and each can be as large as a
// package. Failures are logged; the start goes on.
void clear_update_leftovers();

// A start of a trial version failed before its window: back to the previous version (no return when
// it could); otherwise returns.
void fall_back_after_failed_start();

// After an install: closes the single-instance listener, stops the sync engine, closes the shop
// database, then replaces this process with the program `current` points at. Returns only when that
// program could not be started.
void relaunch_into_current(ipc::AppHandle& app);

}  // namespace brenvik::app
