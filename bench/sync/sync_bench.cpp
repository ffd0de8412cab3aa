// Applying server rows, beside a baseline measured in the same run:
//   apply_rows of a page of 1,000 server rows (guarded upsert, pending-edit lookup, binding rules)
//   vs  a plain prepared INSERT of the same rows, both in one transaction on the same table.
// Prints the median of each, rows per second and their ratio. Run: build/bench/sync/sync_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
  }
  ~World() {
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
    benchmark::DoNotOptimize(apply_rows(w.db, "products", w.page, w.columns));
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
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(w.db,
                       "INSERT INTO products (id, shop_id, name, price, stock, active, attrs, sync_seq, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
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
    sqlite3_finalize(st);
    exec(w.db, "COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Keeps the median of each benchmark so that the ratio can be printed after the run.
struct MedianReporter : benchmark::ConsoleReporter {
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

BENCHMARK(BM_ApplyRowsPage)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainPreparedInsert)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto a = reporter.medians.find("BM_ApplyRowsPage"), b = reporter.medians.find("BM_PlainPreparedInsert");
  if (a != reporter.medians.end() && b != reporter.medians.end() && b->second > 0) {
    // Medians are in milliseconds per page of 1,000 rows.
    std::printf("apply_rows: %.0f rows/s; plain prepared INSERT: %.0f rows/s\n", kRows * 1000.0 / a->second,
                kRows * 1000.0 / b->second);
    std::printf("ratio apply_rows / plain INSERT (median times): %.2f\n", a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
