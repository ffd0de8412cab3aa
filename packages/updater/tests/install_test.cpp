#include "brenvik/updater/install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "brenvik/test_support/temp_dir.h"
#include "brenvik/updater/signature.h"
#include "tar_writer.h"

namespace brenvik::updater {
namespace {

namespace fs = std::filesystem;
using testing::tar_of;

struct Installed {
  test_support::TempDir tmp;
  fs::path root = tmp / "brenvik";
  Installed() {
    fs::create_directories(root / "versions/0.1.41");
    std::ofstream(root / "versions/0.1.41/brenvik-pos") << "old";
    fs::permissions(root / "versions/0.1.41/brenvik-pos", fs::perms(0755));
    fs::create_directory_symlink("versions/0.1.41", root / "current");
    std::ofstream(tmp / "new.tar", std::ios::binary) << tar_of({{"brenvik-pos", '0', "new", "", 0755}});
  }
  std::string current() const { return fs::read_symlink(root / "current").string(); }
};

TEST(Install, FindsTheRootOnlyInTheVersionedLayout) {
  Installed i;
  EXPECT_EQ(install_root_of(i.root / "versions/0.1.41"), i.root);
  EXPECT_EQ(install_root_of(i.tmp / "build/src"), std::nullopt);
  EXPECT_EQ(install_root_of(i.root / "versions/latest"), std::nullopt);
}

TEST(Install, InstallsBesideAndSwitchesTheLinkThenKeepsAGoodStart) {
  Installed i;
  install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
  EXPECT_EQ(i.current(), "versions/0.1.42");
  EXPECT_TRUE(fs::exists(i.root / "versions/0.1.41/brenvik-pos"));
  EXPECT_EQ(begin_start(i.root, "0.1.42"), TrialStart::trial);
  mark_good(i.root, "0.1.42");
  EXPECT_EQ(begin_start(i.root, "0.1.42"), TrialStart::normal);
  EXPECT_EQ(i.current(), "versions/0.1.42");
  EXPECT_FALSE(fs::exists(i.root / "update-trial.json"));
}

TEST(Install, AStartThatNeverOpenedItsWindowGoesBackToThePreviousVersion) {
  Installed i;
  install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
  EXPECT_EQ(begin_start(i.root, "0.1.42"), TrialStart::trial);
  // No mark_good: the program died before its window.
  EXPECT_EQ(begin_start(i.root, "0.1.42"), TrialStart::fall_back);
  EXPECT_EQ(i.current(), "versions/0.1.41");
  EXPECT_EQ(program_in_current(i.root), i.root / "current/brenvik-pos");
  EXPECT_EQ(begin_start(i.root, "0.1.41"), TrialStart::normal);
}

TEST(Install, AFailedTrialStartFallsBackAtOnceButAGoodOneNever) {
  Installed i;
  install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
  begin_start(i.root, "0.1.42");
  mark_good(i.root, "0.1.42");
  EXPECT_FALSE(fall_back(i.root, "0.1.42")) << "a version that opened its window may have upgraded the shop";
  EXPECT_EQ(i.current(), "versions/0.1.42");
}

TEST(Install, ARefusedPackageLeavesTheInstallationAsItWas) {
  Installed i;
  std::ofstream(i.tmp / "bad.tar", std::ios::binary) << tar_of({{"../escape", '0', "x"}});
  EXPECT_THROW(install_package(i.root, i.tmp / "bad.tar", "0.1.42", "0.1.41"), UpdateError);
  std::ofstream(i.tmp / "empty.tar", std::ios::binary) << tar_of({{"readme", '0', "x"}});
  EXPECT_THROW(install_package(i.root, i.tmp / "empty.tar", "0.1.42", "0.1.41"), UpdateError);
  EXPECT_EQ(i.current(), "versions/0.1.41");
  EXPECT_FALSE(fs::exists(i.root / "versions/0.1.42"));
  EXPECT_FALSE(fs::exists(i.root / "update-trial.json"));
  for (const auto& e : fs::directory_iterator(i.root))
    EXPECT_FALSE(e.path().filename().string().starts_with(".staging-")) << e.path();
}

TEST(Install, AnInstallationTheUserCannotWriteIsTheSystems) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  Installed i;
  fs::permissions(i.root, fs::perms(0555));
  try {
    install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
    ADD_FAILURE() << "installed";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "Updates of this installation are managed by the system.");
  }
  fs::permissions(i.root, fs::perms(0755));
}

}  // namespace
}  // namespace brenvik::updater
