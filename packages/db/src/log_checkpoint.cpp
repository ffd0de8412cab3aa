#include "log_checkpoint.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "brenvik/db/pool.h"
#include "brenvik/logging/log.h"
#include "timer_thread.h"

namespace brenvik::db::detail {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

Clock::time_point at_ns(std::int64_t ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); }

// After each commit, on the committing connection's worker, with the log's size in pages.
int on_commit(void* arg, sqlite3*, const char*, int pages) {
  auto* c = static_cast<LogCheckpoint*>(arg);
  if (pages < 0 || static_cast<std::size_t>(pages) < c->pages) return SQLITE_OK;
  std::int64_t now = now_ns();
  c->last_commit = now;
  std::int64_t none = 0;
  // The first commit to find it due has it looked at after the quiet time (or the longest wait, if
  // shorter); later ones only move the quiet time on.
  if (c->due_since.compare_exchange_strong(none, now)) {
    std::weak_ptr<LogCheckpoint> weak = c->weak_from_this();
    c->timer->post_at(at_ns(now) + std::min(c->quiet, c->wait_max), [weak] {
      if (auto self = weak.lock()) self->look();
    });
  }
  return SQLITE_OK;
}

}  // namespace

void LogCheckpoint::look() {
  std::int64_t now = now_ns();
  auto quiet_at = at_ns(last_commit.load()) + quiet;
  auto latest_at = at_ns(due_since.load()) + wait_max;
  if (at_ns(now) < quiet_at && at_ns(now) < latest_at) {
    std::weak_ptr<LogCheckpoint> weak = weak_from_this();
    timer->post_at(std::min(quiet_at, latest_at), [weak] {
      if (auto self = weak.lock()) self->look();
    });
    return;
  }
  auto owner = pool.lock();
  if (!owner) return;
  owner->acquire_async([self = shared_from_this()](std::optional<Lease> lease, std::string) {
    if (lease) {
      // Passive: readers and writers go on; what a reader still needs stays in the log for later.
      int rc = (*lease)->run(
          [](sqlite3* db) { return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); });
      if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        log::warn(self->log_target, std::string("checkpoint of the write-ahead log failed: ") + sqlite3_errstr(rc));
    }
    self->due_since = 0;
  });
}

std::shared_ptr<LogCheckpoint> checkpoint_through_pool(ConnectOptions& connect, std::size_t pages,
                                                       std::chrono::milliseconds quiet,
                                                       std::chrono::milliseconds wait_max, std::string log_target) {
  auto c = std::make_shared<LogCheckpoint>();
  c->pages = pages;
  c->quiet = quiet;
  c->wait_max = wait_max;
  c->log_target = std::move(log_target);
  connect.on_connect = [own = std::move(connect.on_connect), c](sqlite3* db) {
    if (own) own(db);
    // Takes the place of SQLite's own checkpoint after a commit, which is this same hook.
    sqlite3_wal_hook(db, on_commit, c.get());
  };
  return c;
}

}  // namespace brenvik::db::detail
