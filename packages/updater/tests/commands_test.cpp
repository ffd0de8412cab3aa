/*
 * Checks how the updater fills and vets addresses and how it clears leftover downloads, calling
 * the functions directly without a server or a command table. The address tests work on strings
 * alone; the cleanup test works on real files in a temporary folder.
 */
#include "brenvik/updater/commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "brenvik/test_support/temp_dir.h"

namespace brenvik::updater {
namespace {

TEST(UpdaterCommands, FillsTheEndpointForThisMachine) {
  std::string url = endpoint_for("https://updates.test/update/{{target}}/{{arch}}/{{current_version}}", "0.1.41");
  // The architecture depends on the machine running the test, so only the two ends are compared,
  // plus the absence of unfilled placeholders.
  EXPECT_TRUE(url.starts_with("https://updates.test/update/linux/")) << url;
  EXPECT_TRUE(url.ends_with("/0.1.41")) << url;
  EXPECT_EQ(url.find("{{"), std::string::npos);
}

TEST(UpdaterCommands, TakesHttpsOrPlainHttpOnlyToThisMachine) {
  struct Row {
    const char* url;
    bool allowed;
  };
  // Plain http passes only for the usual spellings of the loopback host. "127.1" and "0x7f.0.0.1"
  // can also resolve to it but are refused, and ftp is refused even to 127.0.0.1.
  for (const auto& r : std::vector<Row>{{"https://updates.brenvik.app/update/linux/x86_64/0.1.41", true},
                                        {"http://127.0.0.1:8787/update-packages/0.1.42.tar", true},
                                        {"http://localhost:9/x", true},
                                        {"http://[::1]:9/x", true},
                                        {"http://updates.brenvik.app/x", false},
                                        {"http://127.1/x", false},
                                        {"http://0x7f.0.0.1/x", false},
                                        {"file:///etc/passwd", false},
                                        {"ftp://127.0.0.1/x", false},
                                        {"not a url", false}})
    EXPECT_EQ(update_address_allowed(r.url), r.allowed) << r.url;
}

TEST(UpdaterCommands, PackagesOfDownloadsCutShortGoAtTheNextStartAndNothingElseDoes) {
  namespace fs = std::filesystem;
  test_support::TempDir tmp;
  const fs::path dir = tmp / "updates";
  // A near miss: the name holds ".tar.part" but does not end with it, and it is a folder.
  fs::create_directories(dir / "update-9-9.tar.part.d");
  for (const char* name : {"update-4242-1.tar.part", "update-77-3.tar.part", "notes.txt", "update-1-1.tar"})
    std::ofstream(dir / name) << "bytes";
  std::ofstream(tmp / "elsewhere.tar.part") << "kept";
  // The link's own name matches an abandoned download, so the cleanup does meet it; what must
  // survive is the file it points to.
  fs::create_symlink(tmp / "elsewhere.tar.part", dir / "update-5-5.tar.part");

  remove_abandoned_downloads(dir);

  EXPECT_FALSE(fs::exists(dir / "update-4242-1.tar.part"));
  EXPECT_FALSE(fs::exists(dir / "update-77-3.tar.part"));
  for (const char* kept : {"notes.txt", "update-1-1.tar", "update-9-9.tar.part.d"})
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  EXPECT_TRUE(fs::exists(tmp / "elsewhere.tar.part")) << "a link is never followed";
  remove_abandoned_downloads(tmp / "never-made");  // no folder yet: nothing to do, no failure
}

}  // namespace
}  // namespace brenvik::updater
