// The shop download over loopback, beside a baseline measured in the same run:
//   the download of a 100,000-row table from the backend double (plan, pages of 1,000 with the next
//   pages fetched ahead, each page written with its bookkeeping through apply_rows)
//   vs  inserting the same rows straight into SQLite with a prepared INSERT, one transaction per
//   1,000 rows, into the same kind of database.
// The two alternate run by run. Prints the median and p95 of each over the runs, rows per second and
// the ratios. Run: build/bench/sync-bootstrap/sync_bootstrap_bench [runs=7] (needs the built devserver).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brenvik/db/pool.h"
#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/http.h"
#include "brenvik/sync_core/schema.h"
#include "brenvik/sync_core/status_hub.h"
#include "devserver.h"

using namespace brenvik;
using namespace brenvik::sync;
using nlohmann::json;

namespace {

// Must stay a multiple of 1,000: insert_once commits only when i % 1000 is 999, so any other count
// would leave the last rows in an open transaction.
constexpr int kRows = 100'000;
constexpr const char* kShop = "00000000-0000-4000-8000-000000000001";
constexpr const char* kTable =
    "CREATE TABLE widgets (id TEXT PRIMARY KEY, shop_id TEXT, label TEXT, qty INTEGER, sync_seq INTEGER, "
    "created_at TEXT, updated_at TEXT, deleted_at TEXT)";

struct NullSink : SyncEventSink {
  void on_status(const SyncStatus&) override {}
  void on_changed(const std::string&, const std::vector<std::string>&) override {}
  void on_auth_needed() override {}
  void on_realtime(const std::string&, const std::vector<std::string>&) override {}
};

// Padding to six digits makes text order equal numeric order up to 999,999, so the baseline
// inserts its primary keys in ascending order: 42 gives "w-000042".
std::string row_id(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "w-%06d", i);
  return id;
}

// Owns a fresh folder and deletes it with its contents when the scope ends. Declare it before
// anything that keeps files open in it, because locals are destroyed in reverse order.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bootstrap-bench-XXXXXX").string();
    // mkdtemp overwrites the X's in tmpl itself, so the path can be taken from tmpl only after
    // this call.
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::shared_ptr<db::Pool> open_shop(const std::filesystem::path& file) {
  auto pool = db::Pool::open(file, db::shop_pool_options());
  auto lease = pool->acquire();
  lease->run([](sqlite3* db) {
    ensure_sync_schema(db);
    if (sqlite3_exec(db, kTable, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  });
  return pool;
}

// Returns the seconds spent in the bootstrap loop alone. Each run gets a new database, so no run
// finds rows left by an earlier one, and opening the pool and creating the tables stay outside the
// timing.
double download_once(const std::string& base, const std::string& token) {
  TempDir dir;
  auto pool = open_shop(dir.path / "shop.db");
  auto clock = std::make_shared<ManualClock>();
  auto context = std::make_shared<SyncContext>();
  context->api_base = base;
  context->http = std::make_shared<HttpClient>();
  context->pool = pool;
  context->credentials = new_credentials();
  context->credentials->swap(AccessToken{token, 0});
  context->clock = clock;
  context->core_tables = {"widgets"};
  ActorState s;
  s.shop_id = kShop;
  s.context = context;
  s.hub = StatusHub::create(std::make_shared<NullSink>(), kShop, clock);
  s.bootstrap = true;
  // The clock starts once the state is complete; the loop then repeats bootstrap_unit until it
  // clears s.bootstrap.
  auto t0 = std::chrono::steady_clock::now();
  while (s.bootstrap) bootstrap_unit(s);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  auto lease = pool->acquire();
  int count = lease->run([](sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM widgets", -1, &st, nullptr);
    sqlite3_step(st);
    int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
  });
  // A download that stopped early would look fast, so a wrong row count ends the program instead
  // of yielding a time. The count runs after secs is taken and costs the measurement nothing.
  if (count != kRows) {
    std::fprintf(stderr, "downloaded %d rows, expected %d\n", count, kRows);
    std::exit(1);
  }
  return secs;
}

// The time includes preparing and finalizing the statement but not creating the database, which
// matches where download_once starts its clock.
double insert_once() {
  TempDir dir;
  auto pool = open_shop(dir.path / "shop.db");
  auto lease = pool->acquire();
  return lease->run([](sqlite3* db) {
    auto t0 = std::chrono::steady_clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO widgets (id, shop_id, label, qty, sync_seq, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
      // Opens a transaction at rows 0, 1000, 2000 and so on; the matching COMMIT follows rows 999,
      // 1999, 2999, up to 99,999.
      if (i % 1000 == 0) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      std::string id = row_id(i);
      // SQLite copies the id because the string lives for one pass only. The other texts are
      // constants that outlive the statement, so they are bound without a copy.
      sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, kShop, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, "widget", -1, SQLITE_STATIC);
      // The same formula as in the seed rows built by main, so both sides store equal quantities;
      // change them together.
      sqlite3_bind_int(st, 4, i % 97);
      sqlite3_bind_int(st, 5, i + 1);
      sqlite3_bind_text(st, 6, "2026-01-01T00:00:00.000Z", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 7, "2026-01-01T00:00:00.000Z", -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      // A stepped statement refuses new bindings until it is reset.
      sqlite3_reset(st);
      if (i % 1000 == 999) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  });
}

// Takes a copy, so sorting leaves the caller's samples in run order. An even count gives the upper
// middle value: index 2 of 4. The list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Rounds to the nearest index. With 7 runs, 0.95 * 6 + 0.5 = 6.2 gives index 6, the slowest run;
// with 20 runs, 18.55 gives index 18, the second slowest.
double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(0.95 * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number; raising it to 1 keeps the sample lists non-empty for
  // median and p95.
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  TempDir seed_dir;
  auto seed_path = seed_dir.path / "seed.json";
  {
    // The enclosing block frees the large JSON trees before any run is timed.
    json rows = json::array();
    for (int i = 0; i < kRows; ++i)
      rows.push_back({{"id", row_id(i)}, {"shop_id", kShop}, {"label", "widget"}, {"qty", i % 97}});
    json seed = {
        {"schema", {{{"name", "widgets"}, {"columns", {"shop_id", "label", "qty"}}, {"writable", true}}}},
        {"tables",
         {{"users", {{{"id", "u-1"}, {"full_name", "Owner"}, {"email", "owner@bench.test"}}}},
          {"shops", {{{"id", kShop}, {"name", "Bench"}, {"owner_id", "u-1"}, {"public_id", "bench"}}}},
          {"widgets", rows}}}};
    // The temporary stream closes at the end of this statement, so the seed is fully written
    // before the server is started with its path.
    std::ofstream(seed_path) << seed.dump();
  }
  auto server = DevServer::start(BRENVIK_SOURCE_DIR, {"--seed", seed_path.string(), "--ping-interval-ms", "0"});
  if (!server) {
    std::fprintf(stderr, "the backend double is not built (cd devserver && npm ci && npm run build)\n");
    return 1;
  }
  HttpClient control;
  auto answer = control.send({"POST", server->url() + "/__control/dev-sign-in", {{"Content-Type", "application/json"}}, "{}"});
  // One sign-in serves all the runs. An answer without a string here throws and ends the program.
  std::string token = json::parse(answer.body)["access_token"];

  std::vector<double> download, insert;
  for (int r = 0; r < runs; ++r) {
    download.push_back(download_once(server->url(), token));
    insert.push_back(insert_once());
  }
  // The ratios below divide these figures, not paired runs; above 1 the download is the slower
  // side.
  double d = median(download), b = median(insert), d95 = p95(download), b95 = p95(insert);
  std::printf("rows: %d, runs: %d\n", kRows, runs);
  std::printf("download over loopback : median %8.3f s, p95 %8.3f s  %10.0f rows/s\n", d, d95, kRows / d);
  std::printf("direct SQLite inserts  : median %8.3f s, p95 %8.3f s  %10.0f rows/s  (one transaction per 1,000 rows)\n",
              b, b95, kRows / b);
  std::printf("ratio download / insert: median %.2f, p95 %.2f\n", d / b, d95 / b95);
  return 0;
}
