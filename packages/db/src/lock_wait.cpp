#include "lock_wait.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace brenvik::db::detail {

// SQLite's own wait sleeps 1, 2, 5, 10, 15, 20 and 25 ms between tries, so a sale that meets a sync
// write holding the lock for 4 ms waits 8, and one held 9 ms waits 18. The writes that hold it are
// short; trying again every 100 µs for the first 10 ms takes the lock within a tenth of a millisecond
// of its release, then the tries thin out for a long hold.
std::optional<std::chrono::microseconds> next_lock_try(std::chrono::microseconds waited,
                                                       std::chrono::milliseconds timeout) {
  using namespace std::chrono_literals;
  if (waited >= timeout) return std::nullopt;
  std::chrono::microseconds pause = waited < 10ms ? 100us : waited < 100ms ? 1000us : 5000us;
  return std::min<std::chrono::microseconds>(pause, timeout - waited);
}

namespace {

int try_again(void* arg, int tries) {
  // A wait runs inside one SQLite call on one thread; its count starts at 0 each time.
  thread_local std::chrono::steady_clock::time_point started;
  const auto now = std::chrono::steady_clock::now();
  if (tries == 0) started = now;
  const std::chrono::milliseconds timeout(reinterpret_cast<std::intptr_t>(arg));
  auto pause = next_lock_try(std::chrono::duration_cast<std::chrono::microseconds>(now - started), timeout);
  if (!pause) return 0;
  std::this_thread::sleep_for(*pause);
  return 1;
}

}  // namespace

void wait_for_locks(sqlite3* db, std::chrono::milliseconds timeout) {
  sqlite3_busy_handler(db, try_again, reinterpret_cast<void*>(static_cast<std::intptr_t>(timeout.count())));
}

}  // namespace brenvik::db::detail
