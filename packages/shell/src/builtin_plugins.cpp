/*
 * Registers the log, deep-link and single-instance plugins. Registration only stores the
 * callbacks; settings, socket path and shell state are touched when the registry initialises the
 * plugins. The log and single-instance entries catch their own errors and warn, so the start goes
 * on without a log file or a guard.
 */
#include "brenvik/shell/builtin_plugins.h"

#include <unistd.h>

#include "brenvik/logging/log.h"
#include "brenvik/shell/deep_link.h"
#include "brenvik/shell/shell.h"

namespace brenvik::shell {
namespace {
constexpr std::string_view kTarget = "brenvik_shell::plugins";
}

void add_log_plugin(PluginRegistry& plugins, std::function<LogSinkSettings()> settings) {
  plugins.add("log", [settings = std::move(settings)](Shell&) {
    try {
      LogSinkSettings s = settings();
      log::init_file_output(s.dir, s.file_name, s.limit);
    } catch (const std::exception& e) {
      log::warn(kTarget, std::string("log file unavailable: ") + e.what());
    }
  });
}

bool DeepLinks::handle(ipc::AppHandle& app, const std::vector<std::string>& args) {
  auto link = deep_link_from_args(args, schemes_);
  if (!link) return false;
  {
    // The lock covers only the store and is released before the event goes out. Storing first
    // means that a listener that then asks `current` finds this link.
    std::lock_guard lock(mutex_);
    current_ = *link;
  }
  // The payload is an array holding the one link, not a bare string.
  app.emit(kDeepLinkEvent, ipc::Json::array({*link}));
  return true;
}

std::optional<std::string> DeepLinks::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void add_deep_link_plugin(PluginRegistry& plugins, std::vector<std::string> schemes) {
  plugins.add("deep-link", [schemes = std::move(schemes)](Shell& shell) {
    shell.state().manage(std::make_shared<DeepLinks>(schemes));
  });
}

void add_single_instance_plugin(PluginRegistry& plugins, std::function<std::filesystem::path()> socket_path,
                                std::function<void(Shell&, const SecondStart&)> on_second_start) {
  plugins.add("single-instance", [socket_path = std::move(socket_path),
                                  on_second_start = std::move(on_second_start)](Shell& shell) {
    SecondStart mine{shell.args(), {}};
    char cwd[4096];
    // When the folder cannot be read, or its path does not fit the buffer, `cwd` stays empty and
    // the hand-over still takes place.
    if (::getcwd(cwd, sizeof cwd)) mine.cwd = cwd;
    try {
      std::filesystem::path path = socket_path();
      std::error_code ec;
      // The error is dropped here: if the folder is really missing, `acquire` throws and the catch
      // below reports it.
      std::filesystem::create_directories(path.parent_path(), ec);
      auto outcome = InstanceGuard::acquire(path, mine, [&shell, on_second_start](SecondStart start) {
        // This callback runs on the guard's listener thread, so the work is posted to the main
        // thread with its own copy of the start.
        shell.post([&shell, on_second_start, start = std::move(start)] { on_second_start(shell, start); });
      });
      if (outcome.role == InstanceGuard::Role::HandedOver) return shell.end_before_start(0);
      // The shell's state keeps the guard alive; letting it go here would stop the listener and
      // remove the socket.
      shell.state().manage(std::shared_ptr<InstanceGuard>(std::move(outcome.guard)));
    } catch (const std::exception& e) {
      log::warn(kTarget, std::string("single-instance guard unavailable: ") + e.what());
    }
  });
}

}  // namespace brenvik::shell
