/*
 * Finds the program through /proc/self/exe, the link Linux keeps for each process, and takes its
 * parent as the resource folder.
 */
#include "brenvik/platform/executable.h"

#include <system_error>

namespace brenvik::platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> resource_dir() {
  auto exe = executable_path();
  if (!exe) return std::nullopt;
  return exe->parent_path();
}

}  // namespace brenvik::platform
