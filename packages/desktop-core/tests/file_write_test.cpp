/*
 * Exercises the file-write command and the rule that decides which paths it may touch. Both tests
 * work on a real folder tree under a temporary root, because symlinks and canonical paths matter
 * to the outcome. The first asks the path check alone; the second sends whole commands and then
 * inspects the disk, so a refusal must also leave no file.
 */
#include "brenvik/desktop_core/file_write.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/test_support/temp_dir.h"

namespace brenvik::desktop_core {
namespace {
namespace fs = std::filesystem;

// Binary mode and a stream copy keep zero bytes and line ends as they are.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Folders {
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // order of declaration.
  test_support::TempDir root;
  fs::path downloads = root / "Downloads";
  fs::path outside = root / "elsewhere";
  Folders() {
    fs::create_directories(downloads / "sub");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, downloads / "link");
  }
  // Documents, tmp and data are named here but not created, so the scope also contains folders
  // that do not exist.
  WriteScope scope() const { return {downloads, root / "Documents", root / "tmp", {root / "data"}}; }
};

TEST(FileWriteScope, OnlyDirectEntriesOfAScopeFolder) {
  Folders f;
  const std::string d = f.downloads.string();
  struct Case {
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {d + "/staff.csv", true},
      {d + "/sub/staff.csv", false},   // a subfolder
      {d + "/link/staff.csv", false},  // a symlinked folder leading out
      {d + "/../elsewhere/x.csv", false},
      {d + "/./staff.csv", false},
      {d + "//staff.csv", false},
      {d + "/", false},
      {d + "/a\\b.csv", false},
      {d + "/a\nb.csv", false},
      {"Downloads/staff.csv", false},  // relative
      {f.outside.string() + "/x.csv", false},
      {(f.root / "data" / "x").string(), false},  // a scope folder that does not exist holds nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(scoped_write_target(f.scope(), c.path).has_value(), c.allowed);
  }
  // The scope folder may itself be reached through a symlink.
  fs::create_directory_symlink(f.downloads, f.root / "dl-link");
  auto scope = f.scope();
  scope.downloads = f.root / "dl-link";
  EXPECT_EQ(scoped_write_target(scope, (f.root / "dl-link" / "a.csv").string()), fs::canonical(f.downloads) / "a.csv");
}

TEST(FileWriteCommand, WritesBytesIntoDownloadsAndRefusesEverythingElse) {
  Folders f;
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  // The scope comes from a callback, which lets the test point the command at its own folders.
  register_file_write_commands(table, [&] { return f.scope(); });
  auto call = [&](ipc::Json args) { return app->call(table, "plugin:fs|write_file", std::move(args)); };

  // "a\0\xff\n" in Base64: bytes go through as they are.
  auto written = call({{"path", "staff.xlsx"}, {"baseDir", "Download"}, {"data", "YQD/Cg=="}});
  ASSERT_TRUE(written.ok) << written.value.dump();
  EXPECT_EQ(written.value, (fs::canonical(f.downloads) / "staff.xlsx").string());
  // The explicit length 4 is needed, since a plain C string would end at the embedded zero byte.
  EXPECT_EQ(read(f.downloads / "staff.xlsx"), std::string("a\0\xff\n", 4));

  // A symlink at the file's name is replaced by the file, not written through.
  std::ofstream(f.outside / "victim") << "keep";
  // The link leads to a file outside the scope, so writing through it would change "keep" there.
  fs::create_symlink(f.outside / "victim", f.downloads / "trap.csv");
  ASSERT_TRUE(call({{"path", (f.downloads / "trap.csv").string()}, {"data", "bmV3"}}).ok);
  EXPECT_EQ(read(f.outside / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(f.downloads / "trap.csv"));
  EXPECT_EQ(read(f.downloads / "trap.csv"), "new");

  // In order: climbing out, a subfolder, a base folder that is not accepted, an absolute path
  // outside, broken Base64 and missing data.
  const ipc::Json refused[] = {
      {{"path", "../escape.csv"}, {"baseDir", "Download"}, {"data", "YQ=="}},
      {{"path", "sub/x.csv"}, {"baseDir", "Download"}, {"data", "YQ=="}},
      {{"path", "x.csv"}, {"baseDir", "Desktop"}, {"data", "YQ=="}},
      {{"path", (f.outside / "x.csv").string()}, {"data", "YQ=="}},
      {{"path", "x.csv"}, {"baseDir", "Download"}, {"data", "not base64!"}},
      {{"path", "x.csv"}, {"baseDir", "Download"}},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args.dump());
    EXPECT_FALSE(call(args).ok);
  }
  EXPECT_FALSE(fs::exists(f.root / "escape.csv"));
  EXPECT_FALSE(fs::exists(f.outside / "x.csv"));
  EXPECT_FALSE(fs::exists(f.downloads / "x.csv"));
  EXPECT_FALSE(fs::exists(f.downloads / "sub" / "x.csv"));
  // Nothing half-written is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.downloads)) ++entries;
  // Counting entries also catches temporary files under names the test could not predict.
  EXPECT_EQ(entries, 4u);  // sub, link, staff.xlsx, trap.csv
}

}  // namespace
}  // namespace brenvik::desktop_core
