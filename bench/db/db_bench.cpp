// Each command path beside its baseline (the same work with SQLite's C API on a connection opened with
// the same pragmas), the two run alternately in one run; the summary prints the median and p95 of every iteration of each and
// their ratios (command / baseline). A command is measured from dispatch until its answer has been
// written out as the text the shell sends; preparing its arguments is not measured.
//   build/bench/db/db_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <chrono>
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

    // Opened as the pool opens its connections: without SQLite's own per-call mutex.
    sqlite3_open_v2((root / "direct" / "direct.db").c_str(), &direct,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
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
  long invoke(const std::string& command, Json args) {
    std::promise<long> done;
    ipc::Invoke inv;
    inv.command = command;
    inv.args = std::move(args);
    inv.window = "main";
    inv.app = app;
    inv.respond = ipc::Responder(
        [&done](bool ok, Json value) { done.set_value(ok ? static_cast<long>(value.dump().size()) : -1); },
        [&done](ipc::JsonText text) { done.set_value(static_cast<long>(text.text.size())); });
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

// Every iteration's time of each benchmark, for the medians and p95s of the summary.
std::map<std::string, std::vector<double>>& samples() {
  static std::map<std::string, std::vector<double>> all;
  return all;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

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

// Runs the command and its baseline alternately, so that a change in the machine's load meets both
// sides alike. The copy of `args` handed to the command is not timed; the iteration's time is the
// command's, and both sides' times go to the summary.
template <class Command, class Baseline>
void command_beside_baseline(benchmark::State& state, const std::string& name, const Json& args, Command command,
                             Baseline baseline) {
  const std::string command_name = name + "_Command", baseline_name = name + "_CApi";
  for (auto _ : state) {
    Json copy = args;  // the shell hands its parsed arguments over; copying them is no part of the command
    auto start = std::chrono::steady_clock::now();
    command(std::move(copy));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples()[command_name].push_back(seconds);
    start = std::chrono::steady_clock::now();
    baseline();
    samples()[baseline_name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_Insert1000(benchmark::State& state) {
  auto& w = world();
  command_beside_baseline(
      state, __func__, Json{{"ops", insert_ops()}},
      [&](Json args) {
        if (w.invoke("execute_local_transaction", std::move(args)) < 0) state.SkipWithError("transaction failed");
      },
      [&] {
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
      });
}

const char* kQuery10k = "SELECT id, name, price, qty FROM items ORDER BY id LIMIT 10000";

struct Item {
  std::int64_t id;
  std::string name;
  double price;
  std::int64_t qty;
};

void BM_Query10000(benchmark::State& state) {
  auto& w = world();
  command_beside_baseline(
      state, __func__, Json{{"sql", kQuery10k}, {"params", Json::object()}},
      [&](Json args) {
        if (w.invoke("query_local", std::move(args)) < 10000) state.SkipWithError("query failed");
      },
      [&] {
        std::vector<Item> rows;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.direct, kQuery10k, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
          rows.push_back({sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                          sqlite3_column_double(st, 2), sqlite3_column_int64(st, 3)});
        sqlite3_finalize(st);
        if (rows.size() != 10000) state.SkipWithError("query failed");
        benchmark::DoNotOptimize(rows);
      });
}

const char* kSearch =
    "SELECT p.id, p.name, p.tags FROM catalog_products_fts f JOIN catalog_products p ON p.id = f.product_id "
    "WHERE catalog_products_fts MATCH :q ORDER BY rank LIMIT 50";

void BM_CatalogPrefixSearch(benchmark::State& state) {
  auto& w = world();
  std::string sql = kSearch;
  sql.replace(sql.find(":q"), 2, "?");
  for (std::string from : {"catalog_products_fts f", "catalog_products p"}) sql.replace(sql.find(from), 0, "shop.");
  command_beside_baseline(
      state, __func__, Json{{"sql", kSearch}, {"params", {{"q", "choc*"}}}},
      [&](Json args) {
        if (w.invoke("query_local", std::move(args)) < 10) state.SkipWithError("search failed");
      },
      [&] {
        std::vector<std::string> names;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(w.direct, sql.c_str(), -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "choc*", -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
          names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        if (names.empty()) state.SkipWithError("search failed");
        benchmark::DoNotOptimize(names);
      });
}

}  // namespace

BENCHMARK(BM_Insert1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPrefixSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=10";
  bool has_reps = false;
  for (int i = 1; i < argc; ++i) has_reps |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!has_reps) args.push_back(reps.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nevery iteration, command beside its C API baseline (ms):\n");
  std::printf("  %-24s %9s %9s %7s   %9s %9s %7s\n", "", "median", "baseline", "ratio", "p95", "baseline", "ratio");
  for (const char* name : {"BM_Insert1000", "BM_Query10000", "BM_CatalogPrefixSearch"}) {
    const auto& c = samples()[std::string(name) + "_Command"];
    const auto& b = samples()[std::string(name) + "_CApi"];
    if (c.empty() || b.empty()) continue;
    double cm = percentile(c, 0.5) * 1e3, bm = percentile(b, 0.5) * 1e3;
    double c95 = percentile(c, 0.95) * 1e3, b95 = percentile(b, 0.95) * 1e3;
    std::printf("  %-24s %9.3f %9.3f %6.2fx   %9.3f %9.3f %6.2fx\n", name, cm, bm, cm / bm, c95, b95, c95 / b95);
  }
  benchmark::Shutdown();
  return 0;
}
