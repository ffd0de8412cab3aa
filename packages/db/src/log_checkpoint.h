// The write-ahead log's checkpoint taken off the committing call (private to the pool).
//
// SQLite checkpoints the log inside the commit that fills it past its limit, so that one commit (a
// sale, as it happens) also copies the log into the database file and waits for the disk, and while
// the log stays over the limit every commit does it again. Here a commit over the limit only notes
// it; the checkpoint runs on a connection the pool lends once commits have paused for a while (a
// till between sales), or at the latest a while after the first such commit. One checkpoint is
// pending or running at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "brenvik/db/connection.h"

namespace brenvik::db {
class Pool;
}

namespace brenvik::db::detail {

class TimerThread;

struct LogCheckpoint : std::enable_shared_from_this<LogCheckpoint> {
  std::size_t pages = 0;  // the log's size, in pages, from which a checkpoint is due
  std::chrono::milliseconds quiet{0};
  std::chrono::milliseconds wait_max{0};
  std::string log_target;
  // Set once the pool exists; the timer is the pool's own and lives as long as it.
  std::weak_ptr<Pool> pool;
  TimerThread* timer = nullptr;
  // Steady-clock times in nanoseconds: when the pending checkpoint was first due (0: none pending
  // or running) and the latest commit that found it due.
  std::atomic<std::int64_t> due_since{0};
  std::atomic<std::int64_t> last_commit{0};

  // On the pool's timer: runs the checkpoint when commits have paused or it has waited long enough,
  // else looks again then.
  void look();
};

// Makes every connection `connect` opens leave its checkpoints to the result, which needs its `pool`
// and `timer` set before the first commit.
std::shared_ptr<LogCheckpoint> checkpoint_through_pool(ConnectOptions& connect, std::size_t pages,
                                                       std::chrono::milliseconds quiet,
                                                       std::chrono::milliseconds wait_max, std::string log_target);

}  // namespace brenvik::db::detail
