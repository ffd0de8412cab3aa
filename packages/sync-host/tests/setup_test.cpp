#include "brenvik/sync_host/setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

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

TEST(Setup, OpensTheGuestDatabaseInTheDataDir) {
  TempDir dir;
  setenv("BRENVIK_DATA_DIR", (dir / "data").c_str(), 1);
  brenvik::rt::Runtime rt;
  auto host = open_shop_database_or_abort(rt);
  unsetenv("BRENVIK_DATA_DIR");
  EXPECT_EQ(host->data_dir(), dir / "data");
  EXPECT_EQ(host->pool()->file(), dir / "data" / "guest.db");
}
