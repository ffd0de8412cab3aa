#include "brenvik/db/cached_bm25.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "brenvik/test_support/temp_dir.h"

using brenvik::test_support::TempDir;

namespace {

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const std::string& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(brenvik_register_cached_bm25(db), SQLITE_OK);
  }
  ~Db() { sqlite3_close_v2(db); }
  void exec(const std::string& sql) const { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }
  // Every match's (bm25, cached) pair; `weights` are passed to both.
  std::vector<std::pair<double, double>> scores(const std::string& match, const std::string& weights = "") const {
    std::string sql = "SELECT bm25(f" + weights + "), cached_bm25(f, 'f'" + weights + ") FROM f WHERE f MATCH ?";
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::pair<double, double>> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(sqlite3_column_double(st, 0), sqlite3_column_double(st, 1));
    sqlite3_finalize(st);
    return out;
  }
};

// Bit-equal, not close: a search orders ties by the next key, so a last-bit difference would move rows.
void expect_same(const Db& d, const std::string& match, std::size_t rows, const std::string& weights = "") {
  auto s = d.scores(match, weights);
  EXPECT_EQ(s.size(), rows) << match;
  for (auto [bm25, cached] : s) EXPECT_EQ(bm25, cached) << match;
}

}  // namespace

TEST(CachedBm25, ScoresEqualBm25BeforeAndAfterEveryKindOfWrite) {
  TempDir dir;
  std::string file = (dir / "s.db").string();
  Db a(file), b(file);
  a.exec("CREATE VIRTUAL TABLE f USING fts5(id, name, codes, prefix='1 2')");
  a.exec("BEGIN");
  for (int n = 1; n <= 500; n++) {
    std::string name = std::string(n % 3 ? "rice " : "rice bag of ") + (n % 2 ? "salt" : "sugar sugar");
    a.exec("INSERT INTO f (rowid, id, name, codes) VALUES (" + std::to_string(n) + ", 'i" + std::to_string(n) + "', '" + name + "', '20" + std::to_string(n) + "')");
  }
  a.exec("COMMIT");
  expect_same(a, "r*", 500);
  expect_same(a, "s* AND 2*", 500);
  expect_same(a, "sa* OR bag", 333, ", 2.0, 1.0, 0.5");

  // A rename on this connection, committed: the lengths are read again.
  a.exec("UPDATE f SET name = 'rice rice rice rice rice rice' WHERE rowid = 7");
  expect_same(a, "r*", 500);
  // Inside an open transaction the index's record has not changed yet: lengths come from the table.
  a.exec("BEGIN");
  a.exec("INSERT INTO f (rowid, id, name, codes) VALUES (501, 'i501', 'rice', '')");
  a.exec("UPDATE f SET name = 'rice' WHERE rowid = 8");
  expect_same(a, "r*", 501);
  a.exec("ROLLBACK");
  expect_same(a, "r*", 500);
  // Another connection's write.
  b.exec("UPDATE f SET name = 'rice' WHERE rowid = 9");
  b.exec("DELETE FROM f WHERE rowid = 10");
  expect_same(a, "r*", 499);
  expect_same(b, "r*", 499);
  // A row numbered far beyond the rest, then gone again: lengths found by search, then by place.
  a.exec("INSERT INTO f (rowid, id, name, codes) VALUES (1000000, 'far', 'rice', '')");
  expect_same(a, "r*", 500);
  b.exec("DELETE FROM f WHERE rowid = 1000000");
  expect_same(a, "r*", 499);
}

TEST(CachedBm25, AnswersForATableWithoutAnyRowsAndOneNotNamed) {
  TempDir dir;
  Db a((dir / "e.db").string());
  a.exec("CREATE VIRTUAL TABLE f USING fts5(name)");
  expect_same(a, "x*", 0);
  a.exec("INSERT INTO f (rowid, name) VALUES (1, 'x y')");
  // Without the table's name it asks for each row's length as bm25() does.
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(a.db, "SELECT bm25(f), cached_bm25(f) FROM f WHERE f MATCH 'x'", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_double(st, 0), sqlite3_column_double(st, 1));
  sqlite3_finalize(st);
}
