/*
 * Connects the program's start, its setup hook and its restart to the updater library and the
 * installation on disk. begin_update_start fills one process-wide record with the version and
 * arguments, and the later steps read it back, so it has to run before them. Steps that may fail
 * go through on_installation, which does nothing without an installation root and turns an
 * exception into a log line. Falling back and relaunching both end in exec_program, which comes
 * back only on failure, so each caller must be able to carry on after it.
 */
#include "lib/updates.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "brenvik/http/address.h"
#include "brenvik/logging/log.h"
#include "brenvik/platform/app_dirs.h"
#include "brenvik/platform/executable.h"
#include "brenvik/shell/instance_guard.h"
#include "brenvik/sync_host/sync_host.h"
#include "brenvik/updater/install.h"
#include "lib/app.h"
#include "lib/update_build.h"

namespace brenvik::app {
namespace {

// Kept for the whole process because run moves its own argument list into the shell, while a
// relaunch may need it much later.
struct StartRecord {
  std::mutex mutex;
  std::string version;
  std::vector<std::string> args;
};

StartRecord& start_record() {
  static StartRecord record;
  return record;
}

// Empty when the platform reports no resource folder; on_installation and the relaunch then skip
// their work.
std::optional<std::filesystem::path> install_root() {
  auto dir = platform::resource_dir();
  if (!dir) return std::nullopt;
  return updater::install_root_of(*dir);
}

// Replaces this process; returns only when the program could not be started.
void exec_program(const std::filesystem::path& program, std::vector<std::string> args) {
  // The list needs a first entry to overwrite. Argument zero becomes the path being started, so
  // the new process does not see the old program's path there.
  if (args.empty()) args.push_back(program.string());
  args[0] = program.string();
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change between here and execv.
  // The null pointer marks the end of the list.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // execv discards whatever stdio still holds in its buffers, so output not flushed here would be
  // lost.
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(program.c_str(), argv.data());
  log::error(kLogTarget, "could not start " + program.string() + ": " + std::strerror(errno));
}

std::vector<std::string> start_args() {
  std::lock_guard lock(start_record().mutex);
  return start_record().args;
}

}  // namespace

updater::UpdaterSettings updater_settings(const std::string& version, const ipc::Json& plugin_settings) {
  updater::UpdaterSettings s;
  s.current_version = version;
  // A missing section reads as an empty object, so the lookups below get their defaults instead of
  // throwing.
  const ipc::Json settings = plugin_settings.is_object() && plugin_settings.contains("updater")
                                 ? plugin_settings.at("updater")
                                 : ipc::Json::object();
  // Only the first endpoint is used: an active section listing "a" and "b" yields "a". An inactive
  // section or an empty list leaves the endpoint unset.
  if (settings.value("active", false) && settings.contains("endpoints") && !settings["endpoints"].empty())
    s.endpoint = settings["endpoints"][0].get<std::string>();
  s.pubkey = settings.value("pubkey", "");
  s.ca_file = test_ca_file();
  s.install_root = install_root;
  // clear_update_leftovers cleans this same folder, so the two paths must change together.
  s.download_dir = [] { return platform::cache_dir() / "updates"; };
  s.relaunch = relaunch_into_current;
  return s;
}

void apply_update_build(AppContext& ctx) {
  const UpdateBuild& build = update_build();
  if (build.version) ctx.version = *build.version;
  auto& settings = ctx.plugin_settings["updater"];
  if (build.pubkey) settings["pubkey"] = *build.pubkey;
  if (build.loopback_endpoint) {
    // Only a test build: the double at a loopback API base serves its updates.
    auto origin = http::origin_of(api_base());
    if (origin && (origin->scheme == "http" || origin->scheme == "https") && origin->host_as_written &&
        http::is_loopback_host(origin->host))
      settings["endpoints"] = {origin->scheme + "://" + origin->host + ":" + origin->port +
                               "/update/{{target}}/{{arch}}/{{current_version}}"};
    else
      settings["endpoints"] = ipc::Json::array();
  }
}

// Runs `step` on the installation this program runs from, if any. The start goes on whatever
// happens: a failure to record the trial only costs the fall-back, with a log line.
static void on_installation(std::string_view failure, const std::function<void(const std::filesystem::path&)>& step) {
  auto root = install_root();
  if (!root) return;
  try {
    step(*root);
  } catch (const std::exception& e) {
    log::warn(kLogTarget, std::string(failure) + ": " + e.what());
  }
}

void begin_update_start(const std::string& version, const std::vector<std::string>& args) {
  {
    // Recorded even when there is no installation. The inner scope releases the lock before the
    // updater does its file work.
    std::lock_guard lock(start_record().mutex);
    start_record().version = version;
    start_record().args = args;
  }
  on_installation("update trial not recorded", [&](const std::filesystem::path& root) {
    // If the previous version cannot be started, exec_program returns and this start simply
    // continues.
    if (updater::begin_start(root, version) == updater::TrialStart::fall_back)
      exec_program(updater::program_in_current(root), args);
  });
}

void mark_update_good() {
  on_installation("update not marked good",
                  [](const std::filesystem::path& root) { updater::mark_good(root, start_record().version); });
}

void clear_update_leftovers() {
  on_installation("abandoned update folders not removed",
                  [](const std::filesystem::path& root) { updater::remove_abandoned_staging(root); });
  // Guarded separately, so downloads are cleaned even when there is no installation or the staging
  // step failed.
  try {
    updater::remove_abandoned_downloads(platform::cache_dir() / "updates");
  } catch (const std::exception& e) {
    log::warn(kLogTarget, std::string("abandoned update downloads not removed: ") + e.what());
  }
}

void fall_back_after_failed_start() {
  on_installation("no fall-back to the previous version", [](const std::filesystem::path& root) {
    // When this returns, process_main goes on to panic, which ends the program with status 101.
    if (updater::fall_back(root, start_record().version))
      exec_program(updater::program_in_current(root), start_args());
  });
}

void relaunch_into_current(ipc::AppHandle& app) {
  // The new program must become the first instance itself, not hand its start back to this one.
  if (auto guard = app.state().try_get<shell::InstanceGuard>()) guard->close();
  if (auto host = app.state().try_get<sync_host::SyncHost>()) {
    {
      // The slot stays locked while the manager is stopped and dropped, so no other holder of this
      // lock can use it halfway. The pool is closed only after that.
      std::unique_lock lock(host->manager_slot().mutex);
      if (auto& manager = host->manager_slot().manager) {
        manager->stop();
        manager.reset();
      }
    }
    if (auto pool = host->pool()) pool->close();
  }
  // By now the listener, the engine and the pool are closed, so a caller that gets control back
  // must not count on them.
  if (auto root = install_root()) exec_program(updater::program_in_current(*root), start_args());
}

}  // namespace brenvik::app
