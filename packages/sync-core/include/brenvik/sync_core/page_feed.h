// The pages of one table fetched ahead of the shop download, by a thread of its own: while the actor
// writes one page, the feed fetches the next ones in cursor order and holds at most `kAhead` of them
// until the actor takes them.
//
// Thread rule: the feed's thread runs only the fetch it was given (which reads its own copies and the
// shared context and writes nothing) and the feed's queue; everything else is the actor's. Lifetime:
// dropping the PageFeed ends the request it is making at once, and the thread with it; the thread
// keeps its own share of the queue, so nothing it touches goes away under it, and what it fetched is
// discarded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/stop_signal.h"
#include "brenvik/sync_core/table_page.h"

namespace brenvik::sync {

// One page as the feed fetched it: the page, or the failure of its request.
struct FetchedPage {
  std::string cursor;  // the cursor it was fetched with
  std::optional<TablePage> page;
  std::optional<SyncError> error;
};

class PageFeed {
 public:
  static constexpr std::size_t kAhead = 2;
  // Fetches the page at a cursor; throws SyncError, or ActorStopped once `stop` (the feed's drop) fires.
  using Fetch = std::function<TablePage(const std::string& cursor, std::stop_token stop)>;

  // Starts the thread at `cursor`; it goes on along each page's next cursor until the last page, a
  // failed request (kept as that page) or the feed's drop.
  PageFeed(std::string table, std::string cursor, Fetch fetch);
  ~PageFeed();
  PageFeed(const PageFeed&) = delete;
  PageFeed& operator=(const PageFeed&) = delete;

  const std::string& table() const { return table_; }
  // The next page in cursor order, waiting for it; none when the thread ended without another.
  // Throws ActorStopped when `stop` fires first.
  std::optional<FetchedPage> take(const StopReceiver& stop);
  // True once the thread has nothing more to fetch (tests).
  bool wait_ended(std::chrono::milliseconds limit);

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<FetchedPage> ready;
    bool ended = false;      // the thread is done
    bool cancelled = false;  // the feed was dropped
    std::stop_source dropped;  // fired with `cancelled`: ends the request in flight
  };
  static void run(std::shared_ptr<Queue> queue, std::string cursor, Fetch fetch);

  std::string table_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace brenvik::sync
