/*
 * Takes an installation through install, trial start, approval or fall back, and cleanup, on real
 * files in a temporary folder. The calls hand state to each other through the root: the `current`
 * link, update-trial.json and update-failed.json. Their order is therefore part of what is tested,
 * and each begin_start stands for one start of the program. Every installation is built afresh, so
 * nothing carries over between tests.
 */
#include "brenvik/updater/install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "brenvik/updater/signature.h"
#include "installed.h"

namespace brenvik::updater {
namespace {

namespace fs = std::filesystem;
using testing::Installed;
using testing::tar_of;

TEST(Install, FindsTheRootOnlyInTheVersionedLayout) {
  Installed i;
  EXPECT_EQ(install_root_of(i.root / "versions/0.1.41"), i.root);
  EXPECT_EQ(install_root_of(i.tmp / "build/src"), std::nullopt);
  // This path sits in the right place, but its last step is not a version.
  EXPECT_EQ(install_root_of(i.root / "versions/latest"), std::nullopt);
}

TEST(Install, InstallsBesideAndSwitchesTheLinkThenKeepsAGoodStart) {
  Installed i;
  install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
  EXPECT_EQ(i.current(), "versions/0.1.42");
  // The previous version has to stay on disk, because a fall back points `current` at it again.
  EXPECT_TRUE(fs::exists(i.root / "versions/0.1.41/brenvik-pos"));
  EXPECT_EQ(begin_start(i.root, "0.1.42"), TrialStart::trial);
  // This closes the trial. Without it the next begin_start would answer fall_back, as the
  // following test shows.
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
  // The path goes through `current` rather than naming versions/0.1.41, so it stays valid when the
  // link is switched.
  EXPECT_EQ(program_in_current(i.root), i.root / "current/brenvik-pos");
  // The version returned to is not put on trial itself, so a fall back cannot set off another one.
  EXPECT_EQ(begin_start(i.root, "0.1.41"), TrialStart::normal);
}

TEST(Install, AFailedTrialStartFallsBackAtOnceButAGoodOneNever) {
  Installed i;
  install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
  begin_start(i.root, "0.1.42");
  mark_good(i.root, "0.1.42");
  // Once mark_good has run, fall_back has to report false and leave the link alone.
  EXPECT_FALSE(fall_back(i.root, "0.1.42")) << "a version that opened its window may have upgraded the shop";
  EXPECT_EQ(i.current(), "versions/0.1.42");
}

TEST(Install, AVersionThatFailedItsTrialIsRememberedAndOnlyTheNewestFailureCounts) {
  Installed i;
  EXPECT_EQ(failed_version(i.root), std::nullopt);
  install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
  begin_start(i.root, "0.1.42");
  EXPECT_EQ(failed_version(i.root), std::nullopt) << "a trial under way has not failed yet";
  ASSERT_EQ(begin_start(i.root, "0.1.42"), TrialStart::fall_back);
  EXPECT_EQ(failed_version(i.root), "0.1.42");
  // No temporary copy may be left beside the finished record.
  EXPECT_FALSE(fs::exists(i.root / "update-failed.json.new"));

  // A later, older failure does not hide the newer one; a newer failure replaces it.
  for (const auto& [failed, remembered] : std::vector<std::pair<std::string, std::string>>{
           {"0.1.42-pre.1", "0.1.42"}, {"0.1.44", "0.1.44"}, {"0.1.43", "0.1.44"}}) {
    // The same package serves for each version, as the version is passed as an argument. 0.1.41 is
    // the running version every time because the failure before has just fallen back to it.
    install_package(i.root, i.tmp / "new.tar", failed, "0.1.41");
    begin_start(i.root, failed);
    ASSERT_EQ(begin_start(i.root, failed), TrialStart::fall_back) << failed;
    // 0.1.42-pre.1 ranks below 0.1.42 and changes nothing, 0.1.44 takes over the record, and
    // 0.1.43 then comes too low to replace it.
    EXPECT_EQ(failed_version(i.root), remembered) << failed;
  }
}

TEST(Install, AnUnreadableFailureRecordRemembersNothing) {
  // No text, JSON cut short, a version that is a number, one that is not a valid version, and an
  // array in place of the object: each must read as no failure rather than throw.
  for (const char* text : {"", "{", "{\"version\": 42}", "{\"version\": \"../0.1.42\"}", "[\"0.1.42\"]"}) {
    Installed i;
    std::ofstream(i.root / "update-failed.json") << text;
    EXPECT_EQ(failed_version(i.root), std::nullopt) << text;
  }
}

TEST(Install, TheStagingFolderOfAKilledInstallGoesAtTheNextStartAndNothingElseDoes) {
  Installed i;
  install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
  // The trial is left open on purpose, so that the cleanup runs in the middle of one and must not
  // disturb its record.
  begin_start(i.root, "0.1.42");
  // What an install killed while unpacking leaves: a staging folder with part of a package in it.
  fs::create_directories(i.root / ".staging-Qx81Zp/assets/catalog");
  // Files at two depths make sure that the removal is recursive; the second staging folder below
  // covers the empty case.
  std::ofstream(i.root / ".staging-Qx81Zp/brenvik-pos") << "half";
  std::ofstream(i.root / ".staging-Qx81Zp/assets/catalog/products.ndjson") << std::string(4096, 'x');
  fs::create_directories(i.root / ".staging-0a9B2c");
  // Not the updater's staging: kept.
  fs::create_directories(i.root / "logs");
  std::ofstream(i.root / ".staging-notes") << "a file, not a folder an install made";
  fs::create_directories(i.tmp / "elsewhere/keep");
  // The link is named like a staging folder and points outside the root, so following it would
  // delete a stranger's files.
  fs::create_directory_symlink(i.tmp / "elsewhere", i.root / ".staging-link00");

  remove_abandoned_staging(i.root);

  EXPECT_FALSE(fs::exists(i.root / ".staging-Qx81Zp"));
  EXPECT_FALSE(fs::exists(i.root / ".staging-0a9B2c"));
  for (const char* kept : {"current/brenvik-pos", "versions/0.1.41/brenvik-pos", "versions/0.1.42/brenvik-pos",
                           "update-trial.json", "logs", ".staging-notes"})
    EXPECT_TRUE(fs::exists(i.root / kept)) << kept;
  EXPECT_TRUE(fs::exists(i.tmp / "elsewhere/keep")) << "a link is never followed";
  EXPECT_EQ(i.current(), "versions/0.1.42");
  // The trial goes on as it would have.
  mark_good(i.root, "0.1.42");
  EXPECT_EQ(begin_start(i.root, "0.1.42"), TrialStart::normal);
}

TEST(Install, ARefusedPackageLeavesTheInstallationAsItWas) {
  Installed i;
  // Two refusals: this archive has a path leading out of its folder, while the next has a harmless
  // path but no brenvik-pos in it. Neither may leave a version folder, a trial record or a staging
  // folder behind.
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
  // Root ignores the permission bits set below, so the install would succeed and the test would
  // prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  Installed i;
  fs::permissions(i.root, fs::perms(0555));
  // The exact message matters here, which EXPECT_THROW cannot check; ADD_FAILURE is reached only
  // if nothing was thrown.
  try {
    install_package(i.root, i.tmp / "new.tar", "0.1.42", "0.1.41");
    ADD_FAILURE() << "installed";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "Updates of this installation are managed by the system.");
  }
  // Write access has to come back before `i` goes out of scope, or its temporary folder could not
  // be emptied.
  fs::permissions(i.root, fs::perms(0755));
}

}  // namespace
}  // namespace brenvik::updater
