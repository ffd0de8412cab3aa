/*
 * Checks how timestamp text with a space and a UTC suffix is turned into the `T...Z` form with
 * milliseconds, first on single strings, then on whole SQLite tables. The table tests share a
 * fixture that gives each test its own database file and puts the log in the same folder. They
 * fill tables with raw SQL, run the repair on the open connection, then read back the columns and,
 * in one test, the log text.
 */
#include "brenvik/sync_core/timestamps.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/error.h"
#include "test_db.h"

namespace brenvik::sync {
namespace {

TEST(NormalizeTimestamp, RewritesSpaceFormsWithUtcSuffix) {
  // `out` is empty where the input must be refused, which differs from an expected empty string.
  struct Case {
    std::string_view in;
    std::optional<std::string> out;
  };
  // Accepted texts end in `Z`, `+00`, `+00:00` or `+0000`. The fraction is cut or padded to three
  // digits, never rounded: `.9999` gives `.999`, `.5` gives `.500`, and a bare dot gives `.000`.
  // Month 13 and hour 25 pass through, so only the shape is tested, not the calendar. Refused are
  // a missing suffix, another offset, even `-00:00`, a lower-case `z`, trailing text, and anything
  // already written with `T`.
  const Case cases[] = {
      {"2024-03-05 07:08:09+00", "2024-03-05T07:08:09.000Z"},
      {"2024-03-05 07:08:09.5Z", "2024-03-05T07:08:09.500Z"},
      {"2024-03-05 07:08:09.123456+00:00", "2024-03-05T07:08:09.123Z"},
      {"2024-03-05 07:08:09.9999+0000", "2024-03-05T07:08:09.999Z"},
      {"2024-03-05 07:08:09.Z", "2024-03-05T07:08:09.000Z"},
      {"2024-13-45 25:61:61+0000", "2024-13-45T25:61:61.000Z"},
      {"2024-03-05 07:08:09", std::nullopt},
      {"2024-03-05 07:08:09+01:00", std::nullopt},
      {"2024-03-05 07:08:09-00:00", std::nullopt},
      {"2024-03-05 07:08:09z", std::nullopt},
      {"2024-03-05 07:08:09Z ", std::nullopt},
      {"2024-03-05 07:08:09+00:0", std::nullopt},
      {"2024-03-05 07:08:09.12a+00", std::nullopt},
      {"2024-03-05T07:08:09.000Z", std::nullopt},
      {"2024-03-05T07:08:09Z", std::nullopt},
      {"2024-3-05 07:08:09+00", std::nullopt},
      {"2024-03-05 07:08:0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_timestamp(c.in), c.out) << c.in;
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent would
// then pass by itself.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class RepairTimestamps : public ::testing::Test {
 protected:
  void SetUp() override {
    log::init_file_output(db.dir, "log.txt");
  }
  // Runs before `db` is destroyed, so the log file is closed before its folder is removed.
  void TearDown() override { log::close_file_output(); }
  std::string log_text() { return read_file(db.dir / "log.txt"); }
  TestDb db;
};

TEST_F(RepairTimestamps, RewritesCandidatesOnlyInShopTables) {
  // `flat` and the two sync tables hold the same text that is rewritten in `CREATED_AT`, so only
  // their names can explain why they stay unchanged.
  db.exec(R"(
    CREATE TABLE products (id TEXT PRIMARY KEY, updated_at TEXT, CREATED_AT TEXT, flat TEXT);
    INSERT INTO products VALUES
      ('a', '2024-03-05 07:08:09.5+00', '2024-03-05 07:08:09Z', '2024-03-05 07:08:09Z'),
      ('b', '2024-03-05 07:08:09', NULL, NULL),
      ('c', '2024-03-05T07:08:09.000Z', NULL, NULL);
    CREATE TABLE syncs (id TEXT, updated_at TEXT);
    INSERT INTO syncs VALUES ('a', '2024-03-05 07:08:09Z');
    CREATE TABLE sync_outbox (id INTEGER, updated_at TEXT);
    INSERT INTO sync_outbox VALUES (1, '2024-03-05 07:08:09Z');
    CREATE TABLE sales (id TEXT, sold_at TEXT);
    INSERT INTO sales VALUES ('x', '2024-03-05 07:08:09+01:00');
  )");
  repair_timestamps(db.db);
  EXPECT_EQ(db.column("SELECT updated_at FROM products ORDER BY id"),
            "2024-03-05T07:08:09.500Z|2024-03-05 07:08:09|2024-03-05T07:08:09.000Z");
  EXPECT_EQ(db.column("SELECT CREATED_AT FROM products WHERE id = 'a'"), "2024-03-05T07:08:09.000Z");
  EXPECT_EQ(db.column("SELECT flat FROM products WHERE id = 'a'"), "2024-03-05 07:08:09Z");
  EXPECT_EQ(db.column("SELECT updated_at FROM syncs"), "2024-03-05 07:08:09Z");
  EXPECT_EQ(db.column("SELECT updated_at FROM sync_outbox"), "2024-03-05 07:08:09Z");

  std::string log = log_text();
  // The count covers rewritten rows only: of the three products, `b` has no suffix and `c` is
  // already in the final form, which leaves 1.
  EXPECT_NE(log.find("sync: normalized 1 products.updated_at timestamps"), std::string::npos) << log;
  EXPECT_NE(log.find("sync: normalized 1 products.CREATED_AT timestamps"), std::string::npos) << log;
  // Every candidate refused still gets its line, with the count 0.
  EXPECT_NE(log.find("sync: normalized 0 sales.sold_at timestamps"), std::string::npos) << log;
  EXPECT_EQ(log.find("flat"), std::string::npos);

  // A second run finds nothing more to rewrite.
  repair_timestamps(db.db);
  EXPECT_EQ(db.column("SELECT updated_at FROM products ORDER BY id"),
            "2024-03-05T07:08:09.500Z|2024-03-05 07:08:09|2024-03-05T07:08:09.000Z");
}

TEST_F(RepairTimestamps, SkipsNamesThatAreNotPlainIdentifiers) {
  // The table name alone rules out the first table, as its column is an ordinary `updated_at`. In
  // `t2` the doubled quote makes a column named `weird"_at`; its neighbour `ok_at` must still be
  // repaired, so a skip covers one column and not the table.
  db.exec(R"(
    CREATE TABLE "odd table" (id TEXT, updated_at TEXT);
    INSERT INTO "odd table" VALUES ('a', '2024-03-05 07:08:09Z');
    CREATE TABLE t2 ("weird""_at" TEXT, ok_at TEXT);
    INSERT INTO t2 VALUES ('2024-03-05 07:08:09Z', '2024-03-05 07:08:09Z');
  )");
  repair_timestamps(db.db);
  EXPECT_EQ(db.column("SELECT updated_at FROM \"odd table\""), "2024-03-05 07:08:09Z");
  EXPECT_EQ(db.column("SELECT \"weird\"\"_at\" FROM t2"), "2024-03-05 07:08:09Z");
  EXPECT_EQ(db.column("SELECT ok_at FROM t2"), "2024-03-05T07:08:09.000Z");
}

TEST_F(RepairTimestamps, WithoutRowidTableStopsTheRepairWithADbError) {
  // `a_first` comes before `b_norowid` both by name and by creation, and the last check relies on
  // it being repaired first.
  db.exec(R"(
    CREATE TABLE a_first (id TEXT, updated_at TEXT);
    INSERT INTO a_first VALUES ('a', '2024-03-05 07:08:09Z');
    CREATE TABLE b_norowid (id TEXT PRIMARY KEY, updated_at TEXT) WITHOUT ROWID;
    INSERT INTO b_norowid VALUES ('a', '2024-03-05 07:08:09Z');
  )");
  try {
    repair_timestamps(db.db);
    // `FAIL` returns from the test at once, so the check after the `catch` runs only when the
    // error was thrown.
    FAIL() << "expected a db error";
  } catch (const SyncError& e) {
    EXPECT_EQ(e.kind(), SyncError::Kind::Db);
    EXPECT_EQ(std::string(e.what()), "db: no such column: rowid");
  }
  // The column repaired before the failure stays repaired.
  EXPECT_EQ(db.column("SELECT updated_at FROM a_first"), "2024-03-05T07:08:09.000Z");
}

}  // namespace
}  // namespace brenvik::sync
