/*
 * Lends SQLite connections from a bounded set to blocking and asynchronous callers. Both kinds
 * join one queue, which dispatch_locked() matches in arrival order with idle connections and free
 * slots under the mutex; pinging, opening and closing happen with the mutex released. A Lease
 * brings its connection back through give_back(), which dispatches again, so a return feeds the
 * next waiter. The timer thread opens connections for asynchronous callers granted a bare slot,
 * ends their waits and runs the periodic reap. After close() new requests are refused, while those
 * already queued are still served or time out.
 */
#include "brenvik/db/pool.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "brenvik/db/barcode_form.h"
#include "brenvik/db/cached_bm25.h"
#include "brenvik/logging/log.h"
#include "log_checkpoint.h"
#include "timer_thread.h"

namespace brenvik::db {
namespace {

using Clock = std::chrono::steady_clock;
using ConnPtr = std::unique_ptr<Connection>;
using Done = std::function<void(std::optional<Lease>, std::string)>;

// Shared by the queue and the acquiring thread or the callbacks that finish it, so it outlives its
// place in the queue. `started` comes from the steady clock, not options.clock(), as the timeout
// and the slow-acquire log both measure from it.
struct Waiter {
  std::uint64_t id = 0;
  Clock::time_point started = Clock::now();
  Done done;  // set for acquire_async; a blocking acquire waits on `granted`
  std::condition_variable cv;
  // Needed beside `conn`, since the grant of a bare slot leaves `conn` null.
  bool granted = false;
  ConnPtr conn;  // the idle connection granted, or none: the waiter may open one in the freed slot
  Clock::time_point idle_since;
};

struct Grant {
  std::shared_ptr<Waiter> waiter;
  ConnPtr conn;
  Clock::time_point idle_since;
};

struct Idle {
  ConnPtr conn;
  Clock::time_point idle_since;
};

void ping(sqlite3* db) {
  int rc = sqlite3_exec(db, "SELECT 1", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DbError::from(db, rc);
}

}  // namespace

// `open` counts slots: leased, idle, and reserved for a connection still being opened. With a
// maximum of 4, three leases and one opening in progress make 4, and the next waiter stays queued.
// After dispatch_locked() either no one waits, or nothing is idle and no slot is free; reap()
// relies on this when it frees slots without dispatching.
struct Pool::Impl {
  std::filesystem::path file;
  PoolOptions options;
  mutable std::mutex mutex;
  // Notified after `open` falls or a waiter times out, the changes close() waits for.
  std::condition_variable drained;
  std::deque<std::shared_ptr<Waiter>> waiters;
  std::deque<Idle> idle;  // most recently returned at the back, handed out first (warm cache)
  std::size_t open = 0;
  bool closed = false;
  std::uint64_t next_id = 0;
  // Weak, since the pool owns this Impl and a strong pointer would keep both alive for ever.
  std::weak_ptr<Pool> owner;
  detail::TimerThread timer;  // last member: stops before anything else goes

  bool past_lifetime(const Connection& c, Clock::time_point now) const {
    return now - c.created_at >= options.max_lifetime;
  }
  bool expired(const Connection& c, Clock::time_point idle_since, Clock::time_point now) const {
    return past_lifetime(c, now) || now - idle_since >= options.idle_timeout;
  }

  // Hands free connections, then free slots, to the waiters in arrival order. Blocking waiters are
  // woken here; grants for asynchronous ones are returned, to be completed outside the lock.
  void dispatch_locked(std::vector<Grant>& out) {
    while (!waiters.empty()) {
      Grant g;
      if (!idle.empty()) {
        g.conn = std::move(idle.back().conn);
        g.idle_since = idle.back().idle_since;
        idle.pop_back();
      } else if (open < options.max_connections) {
        // The slot is reserved before its connection exists, so two threads cannot both open the
        // last one. slot_freed() returns it if opening fails.
        ++open;
      } else {
        break;
      }
      g.waiter = std::move(waiters.front());
      waiters.pop_front();
      if (g.waiter->done) {
        out.push_back(std::move(g));
      } else {
        g.waiter->conn = std::move(g.conn);
        g.waiter->idle_since = g.idle_since;
        g.waiter->granted = true;
        g.waiter->cv.notify_one();
      }
    }
  }

  // Ready for hand-out: a granted idle connection within its limits that answers a ping, or else a new
  // one opened in the slot the waiter holds. Runs outside the lock, on the acquiring thread or (for
  // an asynchronous acquire) on the connection's worker.
  ConnPtr ready_connection(ConnPtr conn, Clock::time_point idle_since) {
    // The limits are checked again because a connection can expire after the last reap, or be kept
    // past them by min_connections.
    if (conn) {
      bool usable = !expired(*conn, idle_since, options.clock());
      if (usable && options.test_before_acquire) {
        try {
          conn->run(ping);
        } catch (const std::exception&) {
          usable = false;
        }
      }
      if (usable) return conn;
      conn.reset();  // its slot passes to the replacement
    }
    try {
      auto fresh = Connection::open(options.connect);
      fresh->created_at = options.clock();
      return fresh;
    } catch (...) {
      slot_freed();
      throw;
    }
  }

  void log_if_slow(Clock::time_point started) const {
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    if (waited > options.slow_acquire_threshold)
      log::warn(options.log_target, "slow acquire: waited " + std::to_string(waited.count()) +
                                        " ms for a database connection");
  }

  // A connection was closed or never opened: its slot may serve the next waiter.
  void slot_freed() {
    std::vector<Grant> grants;
    {
      std::lock_guard lock(mutex);
      --open;
      dispatch_locked(grants);
    }
    drained.notify_all();
    complete(std::move(grants));
  }

  // Finishes asynchronous grants: the connection is readied and `done` called on its worker thread;
  // a slot is filled with a connection opened on the pool's timer thread.
  void complete(std::vector<Grant> grants) {
    for (auto& g : grants) {
      auto self = owner.lock();
      if (!self) {
        g.waiter->done(std::nullopt, kPoolClosed);
        continue;
      }
      // `self` keeps the pool, and so this Impl, alive until the task has run. The connection
      // travels as a raw pointer, which the task first takes back into ownership.
      auto hand_out = [this, self, w = g.waiter](ConnPtr ready) {
        Connection* raw = ready.release();
        raw->run_async([this, self, w, raw](sqlite3*) {
          ConnPtr conn(raw);
          log_if_slow(w->started);
          w->done(Pool::make_lease(self, std::move(conn)), std::string());
        });
      };
      if (g.conn) {
        Connection* raw = g.conn.release();
        raw->run_async([this, self, w = g.waiter, raw, since = g.idle_since, hand_out](sqlite3*) {
          ConnPtr ready;
          try {
            ready = ready_connection(ConnPtr(raw), since);
          } catch (const std::exception& e) {
            // ready_connection() has already freed the slot, so only the error is passed on.
            w->done(std::nullopt, e.what());
            return;
          }
          if (ready.get() == raw) {
            log_if_slow(w->started);
            w->done(Pool::make_lease(self, std::move(ready)), std::string());
          } else {
            hand_out(std::move(ready));
          }
        });
      } else {
        // Opening blocks, so it is kept off the calling thread, which may just be returning a
        // lease. Other timer callbacks wait meanwhile.
        timer.post([this, self, w = g.waiter, hand_out] {
          ConnPtr ready;
          try {
            ready = ready_connection(nullptr, {});
          } catch (const std::exception& e) {
            w->done(std::nullopt, e.what());
            return;
          }
          hand_out(std::move(ready));
        });
      }
    }
  }

  // A closed pool keeps nothing idle.
  void drain_idle_if_closed_locked(std::vector<ConnPtr>& doomed) {
    // give_back() calls this after dispatch_locked(), so queued waiters get a returned connection
    // before it can be dropped. With 3 open and 2 idle, both idle ones move to `doomed` and `open`
    // becomes 1, for the lease still out.
    if (!closed) return;
    for (auto& i : idle) doomed.push_back(std::move(i.conn));
    open -= idle.size();
    idle.clear();
  }
};

PoolOptions shop_pool_options() {
  PoolOptions o;
  o.connect.create_if_missing = true;
  o.connect.busy_timeout = std::chrono::seconds(5);
  // A negative cache_size is in KiB, so -65536 is 64 MiB; mmap_size is in bytes, here 512 MiB.
  // Under WAL, synchronous NORMAL means a power loss can undo the latest commits but does not
  // corrupt the database.
  o.connect.pragmas = {{"journal_mode", "WAL"},        {"foreign_keys", "ON"},
                       {"synchronous", "NORMAL"},      {"cache_size", "-65536"},
                       {"mmap_size", "536870912"},     {"temp_store", "MEMORY"}};
  // SQLite's own limit, taken off the committing call: a sale is not held up copying the log.
  o.checkpoint_pages = 1000;
  // With checkpoint_pages above zero, Pool::open wraps this hook: it runs first, then the log hook
  // is installed.
  o.connect.on_connect = [](sqlite3* db) {
    // Product searches rank with it; a connection without it could not run them.
    int rc = brenvik_register_cached_bm25(db);
    if (rc != SQLITE_OK) throw DbError(rc, "the full-text score function could not be registered");
    // The barcode index is built on it: without it a connection could not write a barcode.
    rc = brenvik_register_barcode_form(db);
    if (rc != SQLITE_OK) throw DbError(rc, "the barcode form function could not be registered");
  };
  return o;
}

// ---- Lease ----

Lease::Lease(std::shared_ptr<Pool> pool, ConnPtr conn) : pool_(std::move(pool)), conn_(std::move(conn)) {}

// The connection held so far goes back first. Without the self-check, a lease assigned to itself
// would give up its own connection.
Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::move(other.pool_);
    conn_ = std::move(other.conn_);
  }
  return *this;
}

Lease::~Lease() { give_back(); }

void Lease::give_back() {
  // A moved-from lease has neither, so nothing is returned twice. The pool pointer is dropped
  // last, as it may be all that keeps the pool alive during the return.
  if (pool_ && conn_) pool_->give_back(std::move(conn_));
  pool_.reset();
}

// ---- Pool ----

Lease Pool::make_lease(std::shared_ptr<Pool> pool, ConnPtr conn) { return Lease(std::move(pool), std::move(conn)); }

Pool::Pool(std::filesystem::path file, PoolOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
  impl_->options = std::move(options);
  impl_->options.connect.file = impl_->file;
  // With no slots dispatch_locked() could grant nothing, and every acquire would time out.
  if (impl_->options.max_connections == 0) impl_->options.max_connections = 1;
}

// Queued asynchronous waiters hold no strong reference to the pool, so some can remain here. Their
// `done` is called with the mutex released.
Pool::~Pool() {
  std::vector<std::shared_ptr<Waiter>> left;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& w : impl_->waiters)
      if (w->done) left.push_back(w);
    impl_->waiters.clear();
  }
  for (auto& w : left) w->done(std::nullopt, kPoolClosed);
}

std::shared_ptr<Pool> Pool::open(std::filesystem::path file, PoolOptions options) {
  std::shared_ptr<detail::LogCheckpoint> checkpoint;
  // Must come before the options move into the pool, since it wraps their on_connect. The wrapper
  // also holds the shared pointer that keeps the checkpoint alive for the raw pointer in SQLite's
  // hook.
  if (options.checkpoint_pages > 0)
    checkpoint = detail::checkpoint_through_pool(options.connect, options.checkpoint_pages, options.checkpoint_quiet,
                                                 options.checkpoint_wait_max, options.log_target);
  std::shared_ptr<Pool> pool(new Pool(std::move(file), std::move(options)));
  pool->impl_->owner = pool;
  if (checkpoint) {
    // Set before the first acquire, because a commit on any connection may need the timer.
    checkpoint->pool = pool;
    checkpoint->timer = &pool->impl_->timer;
  }
  { Lease first = pool->acquire(); }
  // Reached only if the trial lease above could open the database; otherwise acquire() has thrown
  // and open() fails with it.
  pool->schedule_reap();
  return pool;
}

void Pool::schedule_reap() {
  std::weak_ptr<Pool> weak = weak_from_this();
  // Each run books the next, until the pool is closed or gone. The weak pointer keeps a pending
  // callback from holding the pool alive.
  impl_->timer.post_at(std::chrono::steady_clock::now() + impl_->options.reap_interval, [weak] {
    if (auto self = weak.lock(); self && !self->is_closed()) {
      self->reap();
      self->schedule_reap();
    }
  });
}

Lease Pool::acquire() {
  auto& im = *impl_;
  auto w = std::make_shared<Waiter>();
  std::vector<Grant> grants;
  {
    std::lock_guard lock(im.mutex);
    if (im.closed) throw std::runtime_error(kPoolClosed);
    w->id = ++im.next_id;
    im.waiters.push_back(w);
    im.dispatch_locked(grants);
  }
  im.complete(std::move(grants));
  ConnPtr conn;
  Clock::time_point idle_since;
  {
    std::unique_lock lock(im.mutex);
    // Returns at once if this thread's own dispatch made the grant. The flag is checked once more
    // at the deadline, so a grant arriving just then is kept.
    if (!w->cv.wait_until(lock, w->started + im.options.acquire_timeout, [&] { return w->granted; })) {
      // Granting removes a waiter under this same mutex, so one not granted is still queued.
      im.waiters.erase(std::find(im.waiters.begin(), im.waiters.end(), w));
      lock.unlock();
      im.drained.notify_all();
      throw std::runtime_error(kAcquireTimedOut);
    }
    conn = std::move(w->conn);
    idle_since = w->idle_since;
  }
  // Pinging or opening comes after the wait, so acquire_timeout does not cover it, but the
  // slow-acquire log counts it.
  conn = im.ready_connection(std::move(conn), idle_since);
  im.log_if_slow(w->started);
  return Lease(shared_from_this(), std::move(conn));
}

void Pool::acquire_async(Done done) {
  auto& im = *impl_;
  auto w = std::make_shared<Waiter>();
  w->done = std::move(done);
  std::vector<Grant> grants;
  bool refused = false;
  {
    std::lock_guard lock(im.mutex);
    if (im.closed) {
      refused = true;
    } else {
      w->id = ++im.next_id;
      im.waiters.push_back(w);
      im.dispatch_locked(grants);
    }
  }
  if (refused) {
    // Answered from the timer thread, so `done` does not run inside the caller's own call.
    im.timer.post([w] { w->done(std::nullopt, kPoolClosed); });
    return;
  }
  bool granted_now = std::any_of(grants.begin(), grants.end(), [&](const Grant& g) { return g.waiter == w; });
  im.complete(std::move(grants));
  if (granted_now) return;
  std::weak_ptr<Pool> weak = weak_from_this();
  im.timer.post_at(w->started + im.options.acquire_timeout, [weak, w] {
    auto self = weak.lock();
    if (!self) return;
    bool expired = false;
    {
      std::lock_guard lock(self->impl_->mutex);
      auto& q = self->impl_->waiters;
      // Whoever removes the waiter from the queue answers it, so a timeout and a grant cannot both
      // call `done`.
      if (auto it = std::find(q.begin(), q.end(), w); it != q.end()) {
        q.erase(it);
        expired = true;
      }
    }
    if (!expired) return;
    self->impl_->drained.notify_all();
    w->done(std::nullopt, kAcquireTimedOut);
  });
}

void Pool::give_back(ConnPtr conn) {
  auto& im = *impl_;
  std::vector<Grant> grants;
  std::vector<ConnPtr> doomed;
  auto now = im.options.clock();
  {
    std::lock_guard lock(im.mutex);
    // A connection too old to keep still frees its slot, in which the next waiter may have a new
    // one opened.
    if (im.past_lifetime(*conn, now)) {
      doomed.push_back(std::move(conn));
      --im.open;
    } else {
      im.idle.push_back(Idle{std::move(conn), now});
    }
    im.dispatch_locked(grants);
    im.drain_idle_if_closed_locked(doomed);
  }
  doomed.clear();
  im.drained.notify_all();
  im.complete(std::move(grants));
}

// Blocks until all leases are back and the queue is empty, so a thread still holding a lease must
// not call it.
void Pool::close() {
  auto& im = *impl_;
  std::vector<ConnPtr> doomed;
  {
    std::lock_guard lock(im.mutex);
    im.closed = true;
    im.drain_idle_if_closed_locked(doomed);
  }
  doomed.clear();
  std::unique_lock lock(im.mutex);
  im.drained.wait(lock, [&] { return im.open == 0 && im.waiters.empty(); });
}

bool Pool::is_closed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closed;
}

void Pool::reap() {
  auto& im = *impl_;
  std::vector<ConnPtr> doomed;
  auto now = im.options.clock();
  {
    std::lock_guard lock(im.mutex);
    for (auto it = im.idle.begin(); it != im.idle.end();) {
      // `open` falls with each removal, so the minimum holds throughout: with 3 expired idle
      // connections, 3 open and a minimum of 1, two are closed and the last stays.
      if (im.open > im.options.min_connections && im.expired(*it->conn, it->idle_since, now)) {
        doomed.push_back(std::move(it->conn));
        it = im.idle.erase(it);
        --im.open;
      } else {
        ++it;
      }
    }
  }
  doomed.clear();
  im.drained.notify_all();
}

// Read under one lock, so the three numbers belong to the same moment.
Pool::Stats Pool::stats() const {
  std::lock_guard lock(impl_->mutex);
  return Stats{impl_->open, impl_->idle.size(), impl_->waiters.size()};
}

const std::filesystem::path& Pool::file() const { return impl_->file; }
const PoolOptions& Pool::options() const { return impl_->options; }

}  // namespace brenvik::db
