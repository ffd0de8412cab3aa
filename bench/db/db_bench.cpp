// Each command path beside its baseline (the same work with SQLite's C API on a connection opened with
// the same pragmas), in one run; the summary prints median(command) / median(baseline). A command is
// measured from dispatch until its answer has been written out as JSON text, as the shell sends it.
//   build/bench/db/db_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <random>

#include "brenvik/catalog/catalog.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/sync_host/db_commands.h"
#include "brenvik/sync_host/sync_host.h"

namespace fs = std::filesystem;
using namespace brenvik;
using ipc::Json;

namespace {

// 10,000 rows for the query benchmarks, in both databases.
const char* kFill =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
    "INSERT INTO items (name, price, qty) SELECT 'Item ' || i, i * 1.25, i FROM n";

struct World {
  fs::path root;
  std::shared_ptr<ipc::testing::FakeApp> app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  std::shared_ptr<sync_host::SyncHost> host;
  sqlite3* direct = nullptr;  // a plain connection on another file, for the baselines

  World() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("brenvik-bench-" + std::to_string(rd()));
    fs::create_directories(root / "direct");
    host = sync_host::open_sync_database(root / "data");
    app->state().manage(host);
    sync_host::register_db_commands(table);
    catalog::register_catalog_commands(table, fs::path(BRENVIK_SEED_DIR));
    must(app->call(table, "hydrate_catalog"));
    must(call_exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL, qty INTEGER)"));
    must(call_exec(kFill));

    sqlite3_open((root / "direct" / "direct.db").c_str(), &direct);
    sqlite3_exec(direct,
                 "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;"
                 "PRAGMA cache_size=-65536; PRAGMA mmap_size=536870912; PRAGMA temp_store=MEMORY;"
                 "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL, qty INTEGER);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(direct, kFill,
                 nullptr, nullptr, nullptr);
    // The catalog for the baseline search: the same database file, opened directly.
    sqlite3_exec(direct, ("ATTACH '" + (root / "data" / "guest.db").string() + "' AS shop").c_str(), nullptr, nullptr,
                 nullptr);
  }
  ~World() {
    sqlite3_close(direct);
    app->runtime().shutdown();
    fs::remove_all(root);
  }
  // One call as the shell makes it: dispatched, answered on some thread, the answer written out as
  // the text that goes to the page. Returns that text's length, or -1 for a rejection.
  long invoke(const std::string& command, const Json& args) {
    std::promise<long> done;
    ipc::Invoke inv;
    inv.command = command;
    inv.args = args;
    inv.window = "main";
    inv.app = app;
    inv.respond = ipc::Responder([&done](bool ok, Json value) {
      done.set_value(ok ? static_cast<long>(value.dump().size()) : -1);
    });
    table.dispatch(std::move(inv));
    return done.get_future().get();
  }
  ipc::testing::Answer call_exec(const std::string& sql) {
    return app->call(table, "execute_local", {{"sql", sql}, {"params", Json::object()}});
  }
  static void must(const ipc::testing::Answer& a) {
    if (!a.ok) {
      std::fprintf(stderr, "setup failed: %s\n", a.value.dump().c_str());
      std::abort();
    }
  }
};

World& world() {
  static World w;
  return w;
}

Json insert_ops() {
  Json ops = Json::array();
  for (int i = 0; i < 1000; ++i)
    ops.push_back({{"sql", "INSERT INTO items (name, price, qty) VALUES (:name, :price, :qty)"},
                   {"params", {{"name", "Item " + std::to_string(i)}, {"price", 1.25 + i}, {"qty", i}}}});
  return ops;
}

void BM_Insert1000_Command(benchmark::State& state) {
  auto& w = world();
  Json args = {{"ops", insert_ops()}};
  for (auto _ : state) {
    if (w.invoke("execute_local_transaction", args) < 0) state.SkipWithError("transaction failed");
  }
}

void BM_Insert1000_CApi(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    sqlite3_exec(w.direct, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(w.direct, "INSERT INTO items (name, price, qty) VALUES (?, ?, ?)", -1, &st, nullptr);
    for (int i = 0; i < 1000; ++i) {
      std::string name = "Item " + std::to_string(i);
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 2, 1.25 + i);
      sqlite3_bind_int64(st, 3, i);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(w.direct, "COMMIT", nullptr, nullptr, nullptr);
  }
}

const char* kQuery10k = "SELECT id, name, price, qty FROM items ORDER BY id LIMIT 10000";

void BM_Query10000_Command(benchmark::State& state) {
  auto& w = world();
  Json args = {{"sql", kQuery10k}, {"params", Json::object()}};
  for (auto _ : state) {
    if (w.invoke("query_local", args) < 10000) state.SkipWithError("query failed");
  }
}

struct Item {
  std::int64_t id;
  std::string name;
  double price;
  std::int64_t qty;
};

void BM_Query10000_CApi(benchmark::State& state) {
  auto& w = world();
  for (auto _ : state) {
    std::vector<Item> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(w.direct, kQuery10k, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      rows.push_back({sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                      sqlite3_column_double(st, 2), sqlite3_column_int64(st, 3)});
    sqlite3_finalize(st);
    if (rows.size() != 10000) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(rows);
  }
}

const char* kSearch =
    "SELECT p.id, p.name, p.tags FROM catalog_products_fts f JOIN catalog_products p ON p.id = f.product_id "
    "WHERE catalog_products_fts MATCH :q ORDER BY rank LIMIT 50";

void BM_CatalogPrefixSearch_Command(benchmark::State& state) {
  auto& w = world();
  Json args = {{"sql", kSearch}, {"params", {{"q", "choc*"}}}};
  for (auto _ : state) {
    if (w.invoke("query_local", args) < 10) state.SkipWithError("search failed");
  }
}

void BM_CatalogPrefixSearch_CApi(benchmark::State& state) {
  auto& w = world();
  std::string sql = kSearch;
  sql.replace(sql.find(":q"), 2, "?");
  for (std::string from : {"catalog_products_fts f", "catalog_products p"}) sql.replace(sql.find(from), 0, "shop.");
  for (auto _ : state) {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(w.direct, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "choc*", -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    if (names.empty()) state.SkipWithError("search failed");
    benchmark::DoNotOptimize(names);
  }
}

// Collects the medians to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> medians;
};

}  // namespace

BENCHMARK(BM_Insert1000_Command)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert1000_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query10000_Command)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query10000_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPrefixSearch_Command)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CatalogPrefixSearch_CApi)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=10";
  bool has_reps = false;
  for (int i = 1; i < argc; ++i) has_reps |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!has_reps) args.push_back(reps.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nmedian ratios (command / C API baseline):\n");
  for (const char* name : {"BM_Insert1000", "BM_Query10000", "BM_CatalogPrefixSearch"}) {
    auto c = reporter.medians.find(std::string(name) + "_Command");
    auto b = reporter.medians.find(std::string(name) + "_CApi");
    if (c != reporter.medians.end() && b != reporter.medians.end())
      std::printf("  %-24s %6.2fx\n", name, c->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
