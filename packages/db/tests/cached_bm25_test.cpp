#include "brenvik/db/cached_bm25.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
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

namespace {

// The rowids of the k best matches by cached_bm25() then rowid (downwards for direction -1), and the
// groups of bit-equal scores among them, as SQL orders them.
struct Ranked {
  std::vector<long long> rowids;
  std::vector<int> ranks;
  bool operator==(const Ranked&) const = default;
};

Ranked by_sql(const Db& d, const std::string& match, int k, int direction) {
  std::string sql = "SELECT rid, score FROM (SELECT rowid AS rid, cached_bm25(f, 'f') AS score FROM f WHERE f MATCH ?1 LIMIT -1) ORDER BY score, " +
                    std::string(direction < 0 ? "-rid" : "rid") + " LIMIT ?2";
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(d.db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(d.db);
  sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, k);
  Ranked out;
  double last = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    double score = sqlite3_column_double(st, 1);
    out.ranks.push_back(out.rowids.empty() ? 0 : out.ranks.back() + (score != last ? 1 : 0));
    out.rowids.push_back(sqlite3_column_int64(st, 0));
    last = score;
  }
  sqlite3_finalize(st);
  return out;
}

// The same from one call of cached_bm25_top, its groups read back with SQLite's JSON functions.
Ranked by_top(const Db& d, const std::string& match, int k, int direction) {
  std::string sql =
      "SELECT g.value ->> 0, r.value FROM json_each((SELECT cached_bm25_top(f, 'f', ?2, ?3) FROM f WHERE f MATCH ?1 LIMIT 1)) g, "
      "json_each(g.value, '$[1]') r ORDER BY g.key, r.key";
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(d.db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(d.db);
  sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, k);
  sqlite3_bind_int(st, 3, direction);
  Ranked out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    out.ranks.push_back(sqlite3_column_int(st, 0));
    out.rowids.push_back(sqlite3_column_int64(st, 1));
  }
  EXPECT_EQ(sqlite3_errcode(d.db), SQLITE_DONE) << sqlite3_errmsg(d.db);
  sqlite3_finalize(st);
  return out;
}

void expect_top(const Db& d, const std::string& match, std::size_t matches) {
  for (int k : {1, 7, 40, 1000}) {
    for (int direction : {-1, 1}) {
      Ranked want = by_sql(d, match, k, direction);
      EXPECT_EQ(want.rowids.size(), std::min<std::size_t>(k, matches)) << match;
      EXPECT_EQ(by_top(d, match, k, direction), want) << match << " k " << k << " direction " << direction;
    }
  }
}

}  // namespace

TEST(CachedBm25Top, KeepsTheBestMatchesOfTheWholeQueryAsSqlOrdersThem) {
  TempDir dir;
  std::string file = (dir / "t.db").string();
  Db a(file), b(file);
  a.exec("CREATE VIRTUAL TABLE f USING fts5(id, name, codes, prefix='1 2 3 4')");
  a.exec("BEGIN");
  // Many ties (one name shape), rows matching a prefix twice, long and short rows, numbers that start
  // codes, names and ids alike.
  for (int n = 1; n <= 400; n++) {
    std::string name = n % 5 == 0 ? "tea tea bag" : n % 7 == 0 ? "tea with a long name of many words" : "tea " + std::to_string(n);
    std::string codes = "2000" + std::to_string(n) + (n % 11 == 0 ? " 2001" + std::to_string(n) : "");
    a.exec("INSERT INTO f (rowid, id, name, codes) VALUES (" + std::to_string(n) + ", '" + std::to_string(n % 9 == 0 ? 2000 + n : n) + "-x', '" + name +
           "', '" + codes + "')");
  }
  a.exec("COMMIT");
  for (const char* match : {"t*", "tea*", "2*", "20*", "2000*", "200012*", "tea* AND 2*", "\"tea bag\"*", "t* AND w* AND n*", "zz*", "ba* AND 2*"}) {
    expect_top(a, match, by_sql(a, match, 100000, -1).rowids.size());
  }
  // After a rename here and a delete elsewhere the lengths are read again; inside an open transaction
  // they come from the table.
  a.exec("UPDATE f SET name = 'tea tea tea tea' WHERE rowid = 12");
  b.exec("DELETE FROM f WHERE rowid = 13");
  expect_top(a, "tea*", 399);
  a.exec("BEGIN");
  a.exec("UPDATE f SET name = 'tea' WHERE rowid = 14");
  expect_top(a, "tea*", 399);
  a.exec("ROLLBACK");
}
