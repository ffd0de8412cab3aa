#include "brenvik/sync_host/setup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "brenvik/runtime/runtime.h"
#include "brenvik/test_support/temp_dir.h"

using namespace brenvik::sync_host;
using brenvik::test_support::TempDir;

TEST(SetupDeathTest, WithoutADataDirOrADatabaseTheProgramStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  EXPECT_DEATH(
      {
        unsetenv("BRENVIK_DATA_DIR");
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        brenvik::rt::Runtime rt;
        open_shop_database_or_abort(rt);
      },
      "Failed to resolve data dir: ");
  std::ofstream(dir / "file") << "x";
  EXPECT_DEATH(
      {
        setenv("BRENVIK_DATA_DIR", (dir / "file").c_str(), 1);  // a file where the folder should be
        brenvik::rt::Runtime rt;
        open_shop_database_or_abort(rt);
      },
      "Failed to open app DB: database error 14: unable to open database file");
}

namespace {

// The system's file layer with every write answered SQLITE_FULL, as SQLite answers a disk without
// room: the files keep the system's own methods but for the write.
sqlite3_vfs full_disk_vfs;
sqlite3_vfs* system_vfs = nullptr;
std::vector<std::pair<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>> full_methods;

int write_refused(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_FULL; }

int open_on_full_disk(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  int rc = system_vfs->xOpen(system_vfs, name, file, flags, out_flags);
  if (rc != SQLITE_OK || !file->pMethods) return rc;
  auto it = std::find_if(full_methods.begin(), full_methods.end(), [&](auto& m) { return m.first == file->pMethods; });
  if (it == full_methods.end()) {
    auto copy = std::make_unique<sqlite3_io_methods>(*file->pMethods);
    copy->xWrite = write_refused;
    it = full_methods.insert(full_methods.end(), {file->pMethods, std::move(copy)});
  }
  file->pMethods = it->second.get();
  return rc;
}

void make_the_disk_full() {
  system_vfs = sqlite3_vfs_find(nullptr);
  full_disk_vfs = *system_vfs;
  full_disk_vfs.zName = "full-disk";
  full_disk_vfs.xOpen = open_on_full_disk;
  sqlite3_vfs_register(&full_disk_vfs, 1);
}

}  // namespace

TEST(SetupDeathTest, AFullDiskIsSaidInTheProgramsWords) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  EXPECT_DEATH(
      {
        make_the_disk_full();
        setenv("BRENVIK_DATA_DIR", (dir / "data").c_str(), 1);
        brenvik::rt::Runtime rt;
        open_shop_database_or_abort(rt);
      },
      // The child runs the test anew, in a temporary folder of its own.
      "Failed to open app DB: the disk is full: free some space on the disk that holds /.*/data and start the "
      "program again \\(database error 13: database or disk is full\\)");
}

TEST(Setup, OpensTheGuestDatabaseInTheDataDir) {
  TempDir dir;
  setenv("BRENVIK_DATA_DIR", (dir / "data").c_str(), 1);
  brenvik::rt::Runtime rt;
  auto host = open_shop_database_or_abort(rt);
  unsetenv("BRENVIK_DATA_DIR");
  EXPECT_EQ(host->data_dir(), dir / "data");
  EXPECT_EQ(host->pool()->file(), dir / "data" / "guest.db");
}
