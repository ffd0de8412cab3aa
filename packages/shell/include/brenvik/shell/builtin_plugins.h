// The plugins the shell brings itself: the log sink, deep links and the single-instance guard.
//
// Each `add_*` only registers; the work happens when the registry initialises, on the main thread,
// in registration order. `DeepLinks` is put into managed state by its plugin and is thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/shell/instance_guard.h"
#include "brenvik/shell/plugins.h"

namespace brenvik::shell {

struct LogSinkSettings {
  std::filesystem::path dir;  // created when missing
  std::string file_name;
  std::uintmax_t limit = 40000;
};

// Records go to standard output always and, from this plugin's init on, to the one log file.
// `settings` is asked at init; when it throws, the file stays off and the start goes on.
void add_log_plugin(PluginRegistry& plugins, std::function<LogSinkSettings()> settings);

class DeepLinks {
 public:
  explicit DeepLinks(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  // A later start's arguments: when they are a link of our schemes it becomes the current link and
  // every page receives "deep-link://new-url" with [link]. Returns whether they were a link.
  bool handle(ipc::AppHandle& app, const std::vector<std::string>& args);
  std::optional<std::string> current() const;

 private:
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::optional<std::string> current_;
};

void add_deep_link_plugin(PluginRegistry& plugins, std::vector<std::string> schemes);

// The first start keeps listening; a later one hands its arguments over and the shell ends before
// opening any window. `on_second_start` runs on the main thread of the first instance. When the
// socket cannot be used at all the program runs without the guard (logged at Warn).
void add_single_instance_plugin(PluginRegistry& plugins, std::function<std::filesystem::path()> socket_path,
                                std::function<void(Shell&, const SecondStart&)> on_second_start);

}  // namespace brenvik::shell
