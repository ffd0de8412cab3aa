/*
 * Picks the data and cache folders from the environment by one shared rule, read afresh on each
 * call.
 */
#include "brenvik/platform/app_dirs.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace brenvik::platform {
namespace {

// A variable that is set but empty counts as unset, so the search moves on to the next one.
const char* non_empty_env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

// The override is taken whole, while the other two get the identifier appended: XDG_CACHE_HOME=/c
// gives /c/com.brenvik.pos.
std::filesystem::path resolve(const char* override_var, const char* xdg_var, const char* home_suffix) {
  if (const char* o = non_empty_env(override_var)) return std::filesystem::path(o);
  if (const char* x = non_empty_env(xdg_var)) return std::filesystem::path(x) / kAppIdentifier;
  if (const char* h = non_empty_env("HOME")) return std::filesystem::path(h) / home_suffix / kAppIdentifier;
  throw std::runtime_error(std::string("cannot resolve a folder: neither ") + override_var + ", " + xdg_var +
                           " nor HOME is set");
}

}  // namespace

std::filesystem::path data_dir() { return resolve("BRENVIK_DATA_DIR", "XDG_DATA_HOME", ".local/share"); }
std::filesystem::path cache_dir() { return resolve("BRENVIK_CACHE_DIR", "XDG_CACHE_HOME", ".cache"); }

}  // namespace brenvik::platform
