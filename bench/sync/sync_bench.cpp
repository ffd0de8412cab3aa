// Applying a download page of 1,000 server rows, beside a baseline measured in the same run, on the
// same table, one transaction each:
//   apply_rows_text: the rows read from the page's text and bound as they are read (guarded upsert,
//     pending-edit lookup, binding rules, timestamps normalised, a JSON column kept as text), with the
//     connection's statement cache as the download uses it
//   vs  a raw prepared INSERT of the same values already in memory (no JSON at all): the baseline.
// Also shown, each against the same baseline: the page check the download runs on its fetching thread
// before the write (read_table_page, the whole answer read strictly), and the way pages were written
// before (the answer read whole into trees, then apply_rows over the trees).
// And the database's own part of the apply: its upserts, several rows to a statement as it writes them,
// bound from memory. The runs are interleaved, round after round. Prints the median and p95 of each,
// rows per second and the ratios. Run: build/bench/sync/sync_bench [rounds, default 200]; the database
// is made under TMPDIR (the disk's own noise stays out with TMPDIR=/dev/shm).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "brenvik/db/pool.h"
#include "brenvik/db/statement_cache.h"
#include "brenvik/json/parse.h"
#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/bootstrap.h"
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

// One row's values as they end up stored: what the baseline binds.
struct Values {
  std::string id, shop_id, name;
  double price;
  std::int64_t stock;
  std::int64_t active;
  std::string attrs;
  std::int64_t sync_seq;
  std::string created_at, updated_at;
};

// A shop database on disk with the sync tables, a products table and a few unsent local edits.
struct World {
  std::filesystem::path dir;
  sqlite3* db = nullptr;
  std::string body;  // the page as the server sends it
  std::vector<Values> values;
  TableColumns columns;
  brenvik::db::StatementCache statements{16};
  sqlite3_stmt* insert = nullptr;

  World() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sync-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    // Opened as the shop pool opens its connections: no per-call mutex, the shop pragmas.
    sqlite3_open_v2((dir / "shop.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    for (const auto& [name, value] : brenvik::db::shop_pool_options().connect.pragmas)
      exec(db, ("PRAGMA " + name + " = " + value).c_str());
    ensure_sync_schema(db);
    exec(db,
         "CREATE TABLE products (id TEXT PRIMARY KEY, shop_id TEXT, name TEXT NOT NULL, price REAL, stock INTEGER NOT NULL "
         "DEFAULT 0, active INTEGER, attrs TEXT, sync_seq INTEGER, created_at TEXT, updated_at TEXT)");
    for (int i = 0; i < 20; ++i)
      exec(db, ("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES ('s', 'products', "
                "'upsert', 'p-" + std::to_string(i * 50) + "', '{\"price\":1}')").c_str());
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int i = 0; i < kRows; ++i) {
      // In the server's own key order (not sorted), with its timestamp form.
      rows.push_back({{"id", "p-" + std::to_string(i)},
                      {"shop_id", "s"},
                      {"name", "Product " + std::to_string(i)},
                      {"price", 1.25 * i},
                      {"stock", i % 17},
                      {"active", true},
                      {"attrs", {{"size", "M"}, {"tags", {"a", "b"}}}},
                      {"sync_seq", 1000 + i},
                      {"created_at", "2024-01-02 03:04:05+00"},
                      {"updated_at", "2024-01-02 03:04:05.123+00"}});
      // Rows with an unsent local price keep it.
      values.push_back({"p-" + std::to_string(i), "s", "Product " + std::to_string(i), i % 50 == 0 ? 1 : 1.25 * i, i % 17, 1,
                        R"({"size":"M","tags":["a","b"]})", 1000 + i, "2024-01-02T03:04:05.000Z",
                        "2024-01-02T03:04:05.123Z"});
    }
    body = nlohmann::ordered_json{{"rows", rows}, {"next_cursor", "p-999"}, {"has_more", true}}.dump();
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
  // Empties the table and checkpoints the log outside the timings, so that no timed write pays for a
  // checkpoint that the writes before it made due.
  void clear() {
    exec(db, "DELETE FROM products");
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  }
  // Every stored value with its type, in id order.
  std::string dump() {
    std::string out;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT quote(id), quote(shop_id), quote(name), quote(price), quote(stock), quote(active), "
                       "quote(attrs), quote(sync_seq), quote(created_at), quote(updated_at) FROM products ORDER BY id",
                       -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW)
      for (int c = 0; c < 10; ++c) out.append(reinterpret_cast<const char*>(sqlite3_column_text(q, c))).append(c == 9 ? "\n" : ",");
    sqlite3_finalize(q);
    return out;
  }
};

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One page's write of each kind, timed from the transaction's start to its commit.
double apply_page_text(World& w, const TablePage& page) {
  w.clear();
  const auto t = Clock::now();
  exec(w.db, "BEGIN");
  if (apply_rows_text(w.db, "products", page.rows(), w.columns, &w.statements) != kRows) std::abort();
  exec(w.db, "COMMIT");
  return ms_since(t);
}

double raw_insert_from_memory(World& w) {
  w.clear();
  const auto t = Clock::now();
  exec(w.db, "BEGIN");
  sqlite3_stmt* st = w.insert;
  for (const auto& v : w.values) {
    auto text = [&](int i, const std::string& s) { sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC); };
    text(1, v.id);
    text(2, v.shop_id);
    text(3, v.name);
    sqlite3_bind_double(st, 4, v.price);
    sqlite3_bind_int64(st, 5, v.stock);
    sqlite3_bind_int64(st, 6, v.active);
    text(7, v.attrs);
    sqlite3_bind_int64(st, 8, v.sync_seq);
    text(9, v.created_at);
    text(10, v.updated_at);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "baseline insert: %s\n", sqlite3_errmsg(w.db));
      std::abort();
    }
    sqlite3_reset(st);
  }
  exec(w.db, "COMMIT");
  return ms_since(t);
}

// The database's own part of apply_rows_text: the same guarded upserts, as many rows to a statement as
// it writes together (the rest one by one), bound from memory.
struct Upserts {
  std::size_t rows_per_statement = 0;
  sqlite3_stmt* many = nullptr;
  sqlite3_stmt* one = nullptr;
  explicit Upserts(World& w) {
    const std::vector<std::string> columns{"active", "attrs", "created_at", "id", "name", "price", "shop_id", "stock", "sync_seq", "updated_at"};
    const std::string sql = build_upsert_sql("products", columns, true, true, false, true);
    const std::string tuple = "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    rows_per_statement = std::min<std::size_t>(999 / columns.size(), 100);
    std::string tuples = tuple;
    for (std::size_t i = 1; i < rows_per_statement; ++i) tuples += ", " + tuple;
    std::string batch = sql;
    batch.replace(batch.find(tuple), tuple.size(), tuples);
    if (sqlite3_prepare_v2(w.db, batch.c_str(), -1, &many, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(w.db, sql.c_str(), -1, &one, nullptr) != SQLITE_OK)
      std::abort();
  }
  ~Upserts() {
    sqlite3_finalize(many);
    sqlite3_finalize(one);
  }
};

double upserts_from_memory(World& w, Upserts& u) {
  w.clear();
  const auto t = Clock::now();
  exec(w.db, "BEGIN");
  auto bind = [&](sqlite3_stmt* st, int b, const Values& v) {
    auto text = [&](int i, const std::string& s) { sqlite3_bind_text(st, b + i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC); };
    sqlite3_bind_int64(st, b + 1, v.active);
    text(2, v.attrs);
    text(3, v.created_at);
    text(4, v.id);
    text(5, v.name);
    sqlite3_bind_double(st, b + 6, v.price);
    text(7, v.shop_id);
    sqlite3_bind_int64(st, b + 8, v.stock);
    sqlite3_bind_int64(st, b + 9, v.sync_seq);
    text(10, v.updated_at);
  };
  std::size_t r = 0;
  for (; r + u.rows_per_statement <= w.values.size(); r += u.rows_per_statement) {
    for (std::size_t k = 0; k < u.rows_per_statement; ++k) bind(u.many, static_cast<int>(k) * 10, w.values[r + k]);
    if (sqlite3_step(u.many) != SQLITE_DONE) std::abort();
    sqlite3_reset(u.many);
  }
  for (; r < w.values.size(); ++r) {
    bind(u.one, 0, w.values[r]);
    if (sqlite3_step(u.one) != SQLITE_DONE) std::abort();
    sqlite3_reset(u.one);
  }
  exec(w.db, "COMMIT");
  return ms_since(t);
}

double page_check(World& w) {
  const auto t = Clock::now();
  const TablePage page = read_table_page(w.body);
  if (page.row_count != kRows) std::abort();
  return ms_since(t);
}

double trees_then_apply_rows(World& w) {
  w.clear();
  const auto t = Clock::now();
  auto answer = brenvik::json::parse(w.body);
  auto rows = std::move(answer["rows"].get_ref<nlohmann::json::array_t&>());
  exec(w.db, "BEGIN");
  if (apply_rows(w.db, "products", rows, w.columns, &w.statements) != kRows) std::abort();
  exec(w.db, "COMMIT");
  return ms_since(t);
}

struct Figures {
  double median, p95;
};

Figures figures(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return {xs[xs.size() / 2], xs[std::min(xs.size() - 1, static_cast<std::size_t>(0.95 * static_cast<double>(xs.size())))]};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  World w;
  const TablePage page = read_table_page(w.body);
  Upserts upserts(w);
  // Every kind really writes the rows the baseline writes.
  apply_page_text(w, page);
  const std::string applied = w.dump();
  for (auto write : {+[](World& x, Upserts&) { return raw_insert_from_memory(x); }, &upserts_from_memory,
                     +[](World& x, Upserts&) { return trees_then_apply_rows(x); }}) {
    write(w, upserts);
    if (w.dump() != applied) {
      std::fprintf(stderr, "the page and the baseline do not write the same rows\n");
      return 1;
    }
  }
  std::vector<double> raw, text, db_part, check, trees;
  for (int i = 0; i < 10; ++i) apply_page_text(w, page), raw_insert_from_memory(w), trees_then_apply_rows(w);
  // Interleaved, so that the machine's load falls on every kind alike.
  for (int i = 0; i < rounds; ++i) {
    raw.push_back(raw_insert_from_memory(w));
    text.push_back(apply_page_text(w, page));
    db_part.push_back(upserts_from_memory(w, upserts));
    check.push_back(page_check(w));
    trees.push_back(trees_then_apply_rows(w));
  }
  const Figures base = figures(raw);
  std::printf("a page of %d rows, %d rounds interleaved, ms per page (database in %s):\n", kRows, rounds,
              w.dir.parent_path().c_str());
  std::printf("  raw INSERT of the values from memory (baseline): median %.3f, p95 %.3f (%.0f rows/s)\n", base.median,
              base.p95, kRows * 1000.0 / base.median);
  const std::pair<const char*, const std::vector<double>*> lines[] = {
      {"apply_rows_text of the page's rows                 ", &text},
      {"  its upserts alone, bound from memory             ", &db_part},
      {"page check (on the fetching thread)                ", &check},
      {"trees, then apply_rows (how pages were written)    ", &trees},
  };
  for (const auto& [label, xs] : lines) {
    const Figures f = figures(*xs);
    std::printf("  %s: median %.3f, p95 %.3f; ratio to the baseline: median %.2fx, p95 %.2fx\n", label, f.median, f.p95,
                f.median / base.median, f.p95 / base.p95);
  }
  return 0;
}
