// Applying server rows, beside a baseline measured in the same run:
//   apply_rows of a page of 1,000 server rows (guarded upsert, pending-edit lookup, binding rules),
//   with the connection's statement cache as the download uses it
//   vs  a plain INSERT of the same rows through one statement prepared once, both in one transaction
//   on the same table.
// Prints the median and p95 of each, rows per second and the ratios. Run: build/bench/sync/sync_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "brenvik/db/statement_cache.h"
#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/schema.h"

using namespace brenvik::sync;

namespace {

constexpr int kRows = 1000;

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
    std::abort();
  }
}

// A shop database on disk with the sync tables, a products table and a few unsent local edits.
struct World {
  std::filesystem::path dir;
  sqlite3* db = nullptr;
  std::vector<nlohmann::json> page;
  TableColumns columns;
  brenvik::db::StatementCache statements{16};
  sqlite3_stmt* insert = nullptr;

  World() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sync-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    sqlite3_open((dir / "shop.db").c_str(), &db);
    exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    ensure_sync_schema(db);
    exec(db,
         "CREATE TABLE products (id TEXT PRIMARY KEY, shop_id TEXT, name TEXT NOT NULL, price REAL, stock INTEGER NOT NULL "
         "DEFAULT 0, active INTEGER, attrs TEXT, sync_seq INTEGER, created_at TEXT, updated_at TEXT)");
    for (int i = 0; i < 20; ++i)
      exec(db, ("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES ('s', 'products', "
                "'upsert', 'p-" + std::to_string(i * 50) + "', '{\"price\":1}')").c_str());
    for (int i = 0; i < kRows; ++i)
      page.push_back({{"id", "p-" + std::to_string(i)},
                      {"shop_id", "s"},
                      {"name", "Product " + std::to_string(i)},
                      {"price", 1.25 * i},
                      {"stock", i % 17},
                      {"active", true},
                      {"attrs", {{"size", "M"}, {"tags", {"a", "b"}}}},
                      {"sync_seq", 1000 + i},
                      {"created_at", "2024-01-02 03:04:05+00"},
                      {"updated_at", "2024-01-02 03:04:05.123+00"}});
    ColumnCache cache;
    columns = *discover_columns(db, cache, "products");
    sqlite3_prepare_v2(db,
                       "INSERT INTO products (id, shop_id, name, price, stock, active, attrs, sync_seq, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
  }
  ~World() {
    sqlite3_finalize(insert);
    statements.clear();
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
  }
  void clear() { exec(db, "DELETE FROM products"); }
};

World& world() {
  static World w;
  return w;
}

void BM_ApplyRowsPage(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    w.clear();
    state.ResumeTiming();
    exec(w.db, "BEGIN");
    benchmark::DoNotOptimize(apply_rows(w.db, "products", w.page, w.columns, &w.statements));
    exec(w.db, "COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainPreparedInsert(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    w.clear();
    state.ResumeTiming();
    exec(w.db, "BEGIN");
    sqlite3_stmt* st = w.insert;
    for (const auto& r : w.page) {
      sqlite3_reset(st);
      auto text = [&](int i, const std::string& s) { sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); };
      text(1, r["id"].get_ref<const std::string&>());
      text(2, r["shop_id"].get_ref<const std::string&>());
      text(3, r["name"].get_ref<const std::string&>());
      sqlite3_bind_double(st, 4, r["price"].get<double>());
      sqlite3_bind_int64(st, 5, r["stock"].get<std::int64_t>());
      sqlite3_bind_int64(st, 6, 1);
      text(7, r["attrs"].dump());
      sqlite3_bind_int64(st, 8, r["sync_seq"].get<std::int64_t>());
      text(9, r["created_at"].get_ref<const std::string&>());
      text(10, r["updated_at"].get_ref<const std::string&>());
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    }
    exec(w.db, "COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

double p95(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s.empty() ? 0 : s[static_cast<std::size_t>(0.95 * static_cast<double>(s.size() - 1) + 0.5)];
}

// Keeps the median and p95 of each benchmark so that the ratios can be printed after the run.
struct StatsReporter : benchmark::ConsoleReporter {
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate) stats[r.run_name.function_name][r.aggregate_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<std::string, double>> stats;
};

}  // namespace

BENCHMARK(BM_ApplyRowsPage)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(20)->ComputeStatistics("p95", p95)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainPreparedInsert)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(20)->ComputeStatistics("p95", p95)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  StatsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& a = reporter.stats["BM_ApplyRowsPage"];
  auto& b = reporter.stats["BM_PlainPreparedInsert"];
  if (a.count("median") && b.count("median") && b["median"] > 0 && b["p95"] > 0) {
    // In milliseconds per page of 1,000 rows.
    std::printf("apply_rows      : median %.3f ms, p95 %.3f ms (%.0f rows/s)\n", a["median"], a["p95"], kRows * 1000.0 / a["median"]);
    std::printf("plain INSERT    : median %.3f ms, p95 %.3f ms (%.0f rows/s)\n", b["median"], b["p95"], kRows * 1000.0 / b["median"]);
    std::printf("ratio apply_rows / plain INSERT: median %.2f, p95 %.2f\n", a["median"] / b["median"], a["p95"] / b["p95"]);
  }
  benchmark::Shutdown();
  return 0;
}
