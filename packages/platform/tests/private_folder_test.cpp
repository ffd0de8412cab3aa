/*
 * Checks the permissions make_private_folder leaves on a new folder, on an existing tree with open
 * modes, and its refusal of a file in the folder's place. Each test builds its starting state in
 * its own TempDir, calls the function and reads the modes back from disk.
 */
#include "brenvik/platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "brenvik/test_support/temp_dir.h"

namespace brenvik::platform {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// lstat reports on a link itself instead of its target; the mask keeps the setuid, setgid and
// sticky bits, so a stray one fails the comparison too.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The mode is set by chmod after creation because the umask would filter it: 0666 under umask 022
// would come out as 0644.
void make(const fs::path& p, unsigned mode, bool dir) {
  if (dir) fs::create_directory(p);
  else std::ofstream(p) << "x";
  ::chmod(p.c_str(), mode);
}

TEST(PrivateFolder, CreatesAMissingFolderForItsOwnerOnly) {
  TempDir tmp;
  // The parent share does not exist either, so missing parents must be created as well.
  auto folder = tmp / "share/com.brenvik.pos";
  make_private_folder(folder);
  EXPECT_EQ(mode_of(folder), 0700u);
  make_private_folder(folder);  // a second start finds it as it should be
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(PrivateFolder, TightensATreeAnOlderVersionLeftOpen) {
  TempDir tmp;
  auto root = tmp / "data";
  auto outside = tmp / "outside.txt";
  make(outside, 0644, false);
  // What an older version left: the folder, the web view's storage, databases, a user folder.
  const std::vector<std::pair<std::string, unsigned>> dirs = {{"", 0755}, {"webview", 0755}, {"webview/storage", 0775},
                                                              {"users", 0755}};
  const std::vector<std::pair<std::string, unsigned>> files = {
      {"guest.db", 0644}, {"guest.db-wal", 0644}, {"guest.db-shm", 0664}, {"active_user", 0644},
      {"users/u1.db", 0666}, {"webview/storage/localstorage.sqlite3", 0644}, {"media_cache.db", 0604}};
  // Parents stand before their children in the list, since create_directory makes one level only;
  // the empty name is the root itself.
  for (auto& [name, mode] : dirs) make(root / name, mode, true);
  for (auto& [name, mode] : files) make(root / name, mode, false);
  fs::create_symlink(outside, root / "link");

  make_private_folder(root);

  for (auto& [name, mode] : dirs) EXPECT_EQ(mode_of(root / name), 0700u) << name;
  // Files keep their owner bits and lose the rest: 0664 and 0604 both become 0600, with no execute
  // bit added.
  for (auto& [name, mode] : files) EXPECT_EQ(mode_of(root / name), mode & 0700u) << name;
  EXPECT_EQ(mode_of(outside), 0644u);  // a link is not followed out of the folder
}

TEST(PrivateFolder, AFileInThePlaceOfTheFolderIsAnError) {
  TempDir tmp;
  make(tmp / "data", 0644, false);
  EXPECT_THROW(make_private_folder(tmp / "data"), fs::filesystem_error);
}

}  // namespace
}  // namespace brenvik::platform
