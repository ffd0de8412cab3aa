/*
 * Runs download_dir and documents_dir against a series of user-dirs.dirs files, with HOME fixed to
 * /h and XDG_CONFIG_HOME pointing to a temporary folder. Each case rewrites the file and checks
 * both folders, so a fault in one entry must not affect the other.
 */
#include "brenvik/platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "brenvik/test_support/temp_dir.h"

namespace {

void set_or_unset(const char* name, const std::optional<std::string>& v) {
  if (v) ::setenv(name, v->c_str(), 1);
  else ::unsetenv(name);
}

TEST(UserFolders, DownloadsFromTheDesktopsListElseUnderHome) {
  brenvik::test_support::TempDir dir;
  const char* old_home = std::getenv("HOME");
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  // Copies are taken before the first setenv, which may invalidate the pointers from getenv.
  std::optional<std::string> home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  std::optional<std::string> config = old_config ? std::optional<std::string>(old_config) : std::nullopt;
  ::setenv("HOME", "/h", 1);
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);

  struct Case {
    const char* file;  // nullptr: no user-dirs.dirs at all
    const char* downloads;
    const char* documents;
  };
  // The fourth case covers two refusals: a relative path, and a longer key that merely starts with
  // the wanted one. The last has $HOME followed by more name characters.
  const Case cases[] = {
      {nullptr, "/h/Downloads", "/h/Documents"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/h/Dl", "/srv/docs"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/h/Downloads", "/h/Documents"},  // HOME itself: none
      {"XDG_DOWNLOAD_DIR=\"relative\"\nXDG_DOWNLOAD_DIRX=\"/x\"\n", "/h/Downloads", "/h/Documents"},
      {"XDG_DOWNLOAD_DIR=\"$HOMEx/y\"\n", "/h/Downloads", "/h/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    std::filesystem::remove(dir / "user-dirs.dirs");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // lookups.
    if (c.file) std::ofstream(dir / "user-dirs.dirs") << c.file;
    EXPECT_EQ(brenvik::platform::download_dir(), c.downloads);
    EXPECT_EQ(brenvik::platform::documents_dir(), c.documents);
  }
  // EXPECT instead of ASSERT in the loop lets a failed comparison still reach this restore.
  set_or_unset("HOME", home);
  set_or_unset("XDG_CONFIG_HOME", config);
}

}  // namespace
