#include "brenvik/sync_host/setup.h"

#include <cstdio>
#include <cstdlib>

#include "brenvik/logging/log.h"
#include "brenvik/platform/app_dirs.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::sync_host {
namespace {

[[noreturn]] void fatal(const std::string& what, const std::string& error) {
  std::string text = what + ": " + error;
  log::error("app_lib", text);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

std::shared_ptr<SyncHost> open_shop_database_or_abort(rt::Runtime& runtime) {
  std::filesystem::path data_dir;
  try {
    data_dir = platform::data_dir();
  } catch (const std::exception& e) {
    fatal("Failed to resolve data dir", e.what());
  }
  try {
    return runtime.run_blocking([data_dir] { return open_sync_database(data_dir); }).get();
  } catch (const std::exception& e) {
    fatal("Failed to open app DB", e.what());
  }
}

}  // namespace brenvik::sync_host
