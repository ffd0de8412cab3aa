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

// What cached_bm25_rank() must answer, worked out in SQL from cached_bm25(): the edge (the need-th
// best score, or the worst when fewer match), the rows scoring better grouped by score, the rows at the
// edge, and whether any row scores worse.
struct Ranking {
  std::vector<std::vector<long long>> better;  // rowids per score, best first, each group by rowid
  std::vector<long long> edge;                 // rowids at the edge, by rowid
  bool last = true;
  bool operator==(const Ranking&) const = default;
};

std::vector<std::pair<double, long long>> scored(const Db& d, const std::string& match) {
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(d.db, "SELECT cached_bm25(f, 'f'), rowid FROM f WHERE f MATCH ?1 ORDER BY 1, 2", -1, &st, nullptr), SQLITE_OK);
  sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::pair<double, long long>> out;
  while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(sqlite3_column_double(st, 0), sqlite3_column_int64(st, 1));
  sqlite3_finalize(st);
  return out;
}

Ranking by_sql(const Db& d, const std::string& match, std::size_t need) {
  auto rows = scored(d, match);
  Ranking r;
  if (rows.empty()) return r;
  double edge = rows[std::min(need, rows.size()) - 1].first;
  double last_score = 0;
  for (auto [score, rowid] : rows) {
    if (score < edge) {
      if (r.better.empty() || score != last_score) r.better.emplace_back();
      r.better.back().push_back(rowid);
      last_score = score;
    } else if (score == edge) {
      r.edge.push_back(rowid);
    } else {
      r.last = false;
    }
  }
  return r;
}

struct Answer {
  Ranking ranking;
  long long token = 0;
  bool listed = false;
};

// One call of cached_bm25_rank, read back with SQLite's JSON functions.
Answer by_rank(const Db& d, const std::string& match, int need, int listed_max) {
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(d.db, "SELECT cached_bm25_rank(f, 'f', ?2, ?3) FROM f WHERE f MATCH ?1 LIMIT 1", -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(d.db);
  sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, need);
  sqlite3_bind_int(st, 3, listed_max);
  std::string json = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
  sqlite3_finalize(st);
  Answer a;
  if (json.empty()) return a;
  auto ints = [&](const std::string& sql) {
    std::vector<long long> out;
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(d.db, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(d.db);
    sqlite3_bind_text(q, 1, json.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(q) == SQLITE_ROW) out.push_back(sqlite3_column_int64(q, 0));
    sqlite3_finalize(q);
    return out;
  };
  a.token = ints("SELECT ?1 ->> '$.token'")[0];
  a.ranking.last = ints("SELECT ?1 ->> '$.last'")[0] == 1;
  a.listed = ints("SELECT (?1 ->> '$.listed') IS NOT NULL")[0] == 1;
  auto ranks = ints("SELECT g.value ->> 0 FROM json_each(?1 ->> '$.better') g");
  for (std::size_t g = 0; g < ranks.size(); g++) {
    EXPECT_EQ(ranks[g], static_cast<long long>(g)) << match;
    a.ranking.better.push_back(ints("SELECT r.value FROM json_each(?1 ->> '$.better') g, json_each(g.value, '$[1]') r WHERE g.key = " + std::to_string(g)));
  }
  EXPECT_EQ(ints("SELECT ?1 ->> '$.edge'")[0], static_cast<long long>(ranks.size())) << match;
  if (a.listed) a.ranking.edge = ints("SELECT value FROM json_each(?1 ->> '$.listed')");
  return a;
}

// Whether cached_bm25_in_edge(token, rowid) holds for each rowid 1..rows; a failed call gives -1.
std::vector<long long> in_edge(const Db& d, long long token, int rows) {
  std::vector<long long> out;
  for (int rowid = 1; rowid <= rows; rowid++) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(d.db, "SELECT cached_bm25_in_edge(?1, ?2)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_int64(st, 1, token);
    sqlite3_bind_int(st, 2, rowid);
    bool ok = sqlite3_step(st) == SQLITE_ROW;
    bool in = ok && sqlite3_column_int(st, 0) == 1;
    sqlite3_finalize(st);
    if (!ok) return {-1};
    if (in) out.push_back(rowid);
  }
  return out;
}

void expect_rank(const Db& d, const std::string& match, int rows) {
  for (int need : {1, 7, 40, 1000}) {
    Ranking want = by_sql(d, match, static_cast<std::size_t>(need));
    // Listed when the edge is small enough, kept for cached_bm25_in_edge otherwise.
    Answer listed = by_rank(d, match, need, 1 << 30);
    EXPECT_EQ(listed.ranking, want) << match << " need " << need;
    Answer kept = by_rank(d, match, need, 0);
    EXPECT_FALSE(kept.listed) << match;
    kept.ranking.edge = want.edge.empty() ? std::vector<long long>{} : in_edge(d, kept.token, rows);
    EXPECT_EQ(kept.ranking, want) << match << " need " << need;
  }
}

}  // namespace

TEST(CachedBm25Rank, NamesTheEdgeAndTheBetterRowsAsSqlOrdersThem) {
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
  for (const char* match : {"t*", "tea*", "2*", "20*", "2000*", "200012*", "tea* AND 2*", "\"tea bag\"*", "t* AND w* AND n*", "ba* AND 2*",
                            // A first phrase whose rows end early, before a phrase of most rows and one of few.
                            "200012* AND t*", "200012* AND w*"}) {
    expect_rank(a, match, 400);
  }
  EXPECT_EQ(by_rank(a, "zz*", 5, 10).token, 0);  // no match, no call
  // After a rename here and a delete elsewhere the lengths are read again; inside an open transaction
  // they come from the table.
  a.exec("UPDATE f SET name = 'tea tea tea tea' WHERE rowid = 12");
  b.exec("DELETE FROM f WHERE rowid = 13");
  expect_rank(a, "tea*", 400);
  a.exec("BEGIN");
  a.exec("UPDATE f SET name = 'tea' WHERE rowid = 14");
  expect_rank(a, "tea*", 400);
  a.exec("ROLLBACK");
}

TEST(CachedBm25Rank, ALaterPhraseIsWeighedByEveryRowItMatches) {
  // The first phrase's rows end at row 10; the second phrase matches two of them and 41 later rows.
  // Weighed by all 43 it counts for less than the first phrase, so row 1 (more "x") leads row 2 (more
  // "y"); weighed by the two seen before row 10 the order would turn.
  TempDir dir;
  Db a((dir / "w.db").string());
  a.exec("CREATE VIRTUAL TABLE f USING fts5(name)");
  a.exec("BEGIN");
  for (int n = 1; n <= 100; n++) {
    std::string name = n == 1 ? "x x y" : n == 2 ? "x y y" : n <= 10 ? "x z" : n >= 60 ? "y z" : "z z z";
    a.exec("INSERT INTO f (rowid, name) VALUES (" + std::to_string(n) + ", '" + name + "')");
  }
  a.exec("COMMIT");
  EXPECT_EQ(by_rank(a, "x* AND y*", 1, 10).ranking, (Ranking{{}, {1}, false}));
  expect_rank(a, "x* AND y*", 100);
}

TEST(CachedBm25Rank, AnswersAtTheEdgeOnlyForTheLatestRanking) {
  TempDir dir;
  Db a((dir / "s.db").string());
  a.exec("CREATE VIRTUAL TABLE f USING fts5(name)");
  a.exec("INSERT INTO f (rowid, name) VALUES (1, 'tea'), (2, 'tea'), (3, 'tea leaf')");
  Answer first = by_rank(a, "tea*", 1, 0);
  EXPECT_EQ(in_edge(a, first.token, 3), (std::vector<long long>{1, 2}));
  Answer second = by_rank(a, "leaf*", 1, 0);
  EXPECT_EQ(in_edge(a, second.token, 3), (std::vector<long long>{3}));
  // The first ranking's token no longer answers: a stale question fails rather than mislead.
  EXPECT_EQ(in_edge(a, first.token, 3), (std::vector<long long>{-1}));
  // A ranking that lists its edge works in room of its own: the kept edge still answers.
  Answer listed = by_rank(a, "tea*", 1, 10);
  EXPECT_TRUE(listed.listed);
  EXPECT_EQ(listed.ranking.edge, (std::vector<long long>{1, 2}));
  EXPECT_EQ(in_edge(a, second.token, 3), (std::vector<long long>{3}));
}
