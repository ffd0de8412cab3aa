// A write that meets another connection's write lock, held for 1 to 10 ms: how long after the lock's
// release the waiting write gets it, on a connection opened as the program opens them, beside one left
// to SQLite's own busy timeout. The two sides take turns, one hold each, in one run; prints medians
// and p95 of the wait past the release and their ratio.
//   build/bench/db/lock_wait_bench [holds per side, default 300]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "brenvik/db/connection.h"

namespace {

using Clock = std::chrono::steady_clock;

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error(std::string(sql) + ": " + text);
  }
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> xs, double f) {
  std::sort(xs.begin(), xs.end());
  return xs[std::min(xs.size() - 1, static_cast<std::size_t>(f * static_cast<double>(xs.size())))];
}

// The holder takes the lock, lets the waiter start, holds for `hold` and commits; the answer is the
// time from that commit to the waiter's lock.
double wait_past_release(sqlite3* holder, sqlite3* waiter, std::chrono::microseconds hold) {
  exec(holder, "BEGIN IMMEDIATE");
  exec(holder, "INSERT INTO t VALUES (1)");
  std::atomic<bool> started{false};
  Clock::time_point got;
  std::thread wait([&] {
    started = true;
    exec(waiter, "BEGIN IMMEDIATE");
    got = Clock::now();
    exec(waiter, "INSERT INTO t VALUES (2)");
    exec(waiter, "COMMIT");
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(hold);
  exec(holder, "COMMIT");
  const auto released = Clock::now();
  wait.join();
  return ms(got - released);
}

sqlite3* open_plain(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
  sqlite3_busy_timeout(db, 5000);
  exec(db, "PRAGMA journal_mode = WAL");
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  const int holds = argc > 1 ? std::atoi(argv[1]) : 300;
  const auto dir = std::filesystem::temp_directory_path() / ("lock-wait-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "shop.db";
  sqlite3* holder = open_plain(file);
  exec(holder, "CREATE TABLE IF NOT EXISTS t (v INTEGER)");
  sqlite3* sqlites_own = open_plain(file);
  brenvik::db::ConnectOptions options;
  options.file = file;
  auto program = brenvik::db::Connection::open(options);

  std::vector<double> ours, theirs;
  std::srand(7);
  for (int i = 0; i < holds; ++i) {
    const std::chrono::microseconds hold(1000 + std::rand() % 9000);
    ours.push_back(program->run([&](sqlite3* db) { return wait_past_release(holder, db, hold); }));
    theirs.push_back(wait_past_release(holder, sqlites_own, hold));
  }
  program.reset();
  sqlite3_close(sqlites_own);
  sqlite3_close(holder);
  std::filesystem::remove_all(dir);

  const double om = percentile(ours, 0.5), tm = percentile(theirs, 0.5);
  const double o95 = percentile(ours, 0.95), t95 = percentile(theirs, 0.95);
  std::printf("a write waiting on a lock held 1-10 ms, %d holds each; time from the release to the lock (ms):\n", holds);
  std::printf("  the program's connection:   median %.3f, p95 %.3f\n", om, o95);
  std::printf("  SQLite's own busy timeout:  median %.3f, p95 %.3f\n", tm, t95);
  std::printf("  ratio: median %.2fx, p95 %.2fx\n", om / tm, o95 / t95);
  return 0;
}
