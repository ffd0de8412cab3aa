/*
 * Creates a folder for its owner alone, or takes group and other permissions away from an existing
 * one and its contents.
 */
#include "brenvik/platform/private_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace brenvik::platform {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kShared = fs::perms::group_all | fs::perms::others_all;

// True when even one group or other bit is set: 0750 has 0050 in common with the mask, 0700
// nothing.
bool shared(fs::file_status st) { return (st.permissions() & kShared) != fs::perms::none; }

// Best effort below the folder; see the header.
void tighten_beneath(const fs::path& folder) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    fs::file_status st = it->symlink_status(ignored);
    // Links are skipped because changing permissions by path would act on their target, perhaps
    // outside the folder.
    if (ignored || fs::is_symlink(st) || !shared(st)) continue;
    fs::permissions(it->path(), kShared, fs::perm_options::remove, ignored);
  }
}

}  // namespace

void make_private_folder(const fs::path& folder) {
  if (!fs::exists(folder)) {
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path());
    // The mode is given at creation, so the folder is never open to others in between. EEXIST is
    // accepted because another process may have made it first; the checks below then decide.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      throw fs::filesystem_error("cannot create the folder", folder, std::error_code(errno, std::generic_category()));
  }
  fs::file_status st = fs::status(folder);
  if (!fs::is_directory(st))
    throw fs::filesystem_error("not a folder", folder, std::make_error_code(std::errc::not_a_directory));
  if (!shared(st)) return;
  // The folder is closed before its contents are walked, so others are kept out during the walk.
  fs::permissions(folder, kShared, fs::perm_options::remove);
  tighten_beneath(folder);
}

}  // namespace brenvik::platform
