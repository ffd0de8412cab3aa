/*
 * Checks how the shop database is opened at start: where the file lands, and what the caller and
 * standard error are told when it cannot be opened. The first test drives a table of broken starts
 * through open_shop_database, each with its own temporary folder and Runtime, and the second feeds
 * is_disk_full thrown errors directly. Environment variables and the simulated full disk belong to
 * the whole process, so each case has to put them back before the next one runs.
 */
#include "brenvik/sync_host/setup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>

#include "brenvik/db/error.h"
#include "brenvik/runtime/runtime.h"
#include "brenvik/test_support/full_disk.h"
#include "brenvik/test_support/temp_dir.h"

using namespace brenvik::sync_host;
using brenvik::test_support::TempDir;

namespace {

// The environment the cases change, put back after each.
struct Environment {
  // getenv gives null for an unset name, which a std::string cannot be built from, so unset reads
  // as empty here.
  static std::string get(const char* name) { return getenv(name) ? getenv(name) : ""; }
  std::string home = get("HOME"), xdg = get("XDG_DATA_HOME");
  void restore() const {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    unsetenv("BRENVIK_DATA_DIR");
    brenvik_fill_disk_under("");
  }
};

}  // namespace

// Nothing works without the shop database, so the start ends, but with the failure said on standard
// error and given to the caller to tell the person, never with an abort. A disk without room is said
// in the program's words whichever step met it: the usual case is a database that is already there.
TEST(Setup, AStartWithoutTheShopDatabaseSaysWhyAndAFullDiskInThePeoplesWords) {
  // The fields read the variables as the object is built, so it has to stand before the first case
  // changes them.
  const Environment environment;
  const std::string full = "Failed to open app DB: the disk is full: free some space on the disk that holds ";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& data)> arrange;
    // Each '@' stands for the data folder's path, known only once the case has its temporary
    // folder.
    std::string text;  // after the data folder's path where the text names it
    bool disk_full;
  } cases[] = {
      {"no data dir",
       [](const auto&) {
         unsetenv("BRENVIK_DATA_DIR");
         unsetenv("XDG_DATA_HOME");
         unsetenv("HOME");
       },
       "Failed to resolve data dir: ", false},
      {"a file where the data folder should be", [](const auto& data) { std::ofstream(data) << "x"; },
       "Failed to open app DB: database error 14: unable to open database file", false},
      {"a full disk, the database there",
       [](const auto& data) {
         open_sync_database(data).reset();  // made and closed, as the last run left it
         ASSERT_TRUE(std::filesystem::exists(data / "guest.db"));
         brenvik_fill_disk_under(data.c_str());
       },
       full + "@ and start the program again (database error 4874: disk I/O error)", true},
      {"a full disk after a killed run",
       [](const auto& data) {
         // What a run that was killed leaves behind: the database with its log and shared memory,
         // taken while it was open with changes in the log.
         const auto last_run = data.parent_path() / "last-run";
         // A sibling of the data folder, so that this host can be closed later without touching
         // the copied files.
         auto host = open_sync_database(last_run);
         host->pool()->acquire()->run([](sqlite3* db) {
           ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
                     SQLITE_OK);
         });
         std::filesystem::create_directories(data);
         // Copied while the host is still open: when the last connection closes, SQLite normally
         // folds the log into the database and deletes it, and there would be no "-wal" to copy.
         for (const char* part : {"", "-wal", "-shm"})
           std::filesystem::copy_file(last_run / ("guest.db" + std::string(part)),
                                      data / ("guest.db" + std::string(part)));
         host.reset();
         // With an empty log there would be no changes left to recover, and the case would no
         // longer show a killed run.
         ASSERT_GT(std::filesystem::file_size(data / "guest.db-wal"), 0u);
         // Filled last, since the folder and the copies above need room themselves.
         brenvik_fill_disk_under(data.c_str());
       },
       full + "@ and start the program again (database error 13: database or disk is full)", true},
      {"a full disk, a new database",
       [](const auto& data) {
         std::filesystem::create_directories(data);
         brenvik_fill_disk_under(data.c_str());
       },
       full + "@ and start the program again (database error 13: database or disk is full)", true},
      {"a full disk, no data folder", [](const auto& data) { brenvik_fill_disk_under(data.c_str()); },
       full + "@ and start the program again (filesystem error: cannot make the folder: No space left on "
              "device [@])",
       true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto data = dir / "data";
    // Set before arrange runs, so the first case can unset it again. The data folder itself does
    // not exist yet; the cases that need it make it.
    setenv("BRENVIK_DATA_DIR", data.c_str(), 1);
    c.arrange(data);
    std::string expected = c.text;
    // The last case has two marks to replace, the folder in the advice and the one in the
    // brackets. Each search starts from the front again, so the path itself must hold no '@'.
    for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
      expected.replace(at, 1, data.string());
    brenvik::rt::Runtime rt;
    testing::internal::CaptureStderr();
    try {
      open_shop_database(rt);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const ShopDatabaseUnavailable& e) {
      // Only the front is compared, so a case may stop where the wording is left open, as "Failed
      // to resolve data dir: " does.
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << c.name;
      EXPECT_EQ(e.disk_full(), c.disk_full) << c.name << ": " << e.what();
      // The failure's own text, for the window's small print.
      EXPECT_FALSE(e.cause().empty()) << c.name;
      // The cause closes the message in both forms: in brackets after the advice for a full disk,
      // as in "(database error 4874: disk I/O error)", otherwise after a colon.
      EXPECT_TRUE(std::string(e.what()).ends_with(c.disk_full ? "(" + e.cause() + ")" : ": " + e.cause()))
          << c.name;
    }
    // Reached whether the open threw or not: googletest allows one capture of standard error at a
    // time, so this one must end before the next case starts its own.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.substr(0, expected.size()), expected) << c.name;
    environment.restore();
  }
}

// SQLITE_FULL is enough alone, while an I/O or can't-open error counts only with ENOSPC or EDQUOT
// beside it. Corruption stays corruption even with ENOSPC, and a message that merely speaks of no
// space does not count.
TEST(Setup, OnlyWantOfRoomReadsAsAFullDisk) {
  using brenvik::db::DbError;
  using std::filesystem::filesystem_error;
  const auto no_room = std::make_error_code(std::errc::no_space_on_device);
  struct Case {
    // Thrown rather than stored, so the catch below sees the full type through a std::exception
    // reference.
    std::function<void()> fail;
    bool disk_full;
  } cases[] = {
      {[] { throw DbError(SQLITE_FULL, "database or disk is full"); }, true},
      {[] { throw DbError(SQLITE_IOERR_SHMSIZE, "disk I/O error", ENOSPC); }, true},
      {[] { throw DbError(SQLITE_IOERR_WRITE, "disk I/O error", EDQUOT); }, true},
      {[] { throw DbError(SQLITE_CANTOPEN, "unable to open database file", ENOSPC); }, true},
      {[&] { throw filesystem_error("cannot make the folder", "/d", no_room); }, true},
      {[] { throw DbError(SQLITE_IOERR_SHMSIZE, "disk I/O error", EIO); }, false},
      {[] { throw DbError(SQLITE_CANTOPEN, "unable to open database file", ENOENT); }, false},
      {[] { throw DbError(SQLITE_CORRUPT, "database disk image is malformed", ENOSPC); }, false},
      {[] { throw filesystem_error("x", "/d", std::make_error_code(std::errc::permission_denied)); }, false},
      {[] { throw std::runtime_error("No space left on device"); }, false},
  };
  // The cases have no names, so a failure gives the position counted from 1: case 6 is the SHMSIZE
  // error with EIO.
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    try {
      c.fail();
    } catch (const std::exception& e) {
      EXPECT_EQ(is_disk_full(e), c.disk_full) << "case " << n << ": " << e.what();
    }
  }
}

TEST(Setup, OpensTheGuestDatabaseInTheDataDir) {
  TempDir dir;
  setenv("BRENVIK_DATA_DIR", (dir / "data").c_str(), 1);
  brenvik::rt::Runtime rt;
  auto host = open_shop_database(rt);
  // Unset before the checks: the host keeps the folder it was opened with.
  unsetenv("BRENVIK_DATA_DIR");
  EXPECT_EQ(host->data_dir(), dir / "data");
  EXPECT_EQ(host->pool()->file(), dir / "data" / "guest.db");
}
