/*
 * Downloads a table's pages on a background thread ahead of the consumer. The thread fetches by
 * cursor and fills a shared queue, pausing at kAhead waiting pages, while take hands them out in
 * order. A page without a continuation or a failed fetch is the last entry, after which take
 * returns nullopt. The queue's mutex guards its flags and pages.
 */
#include "brenvik/sync_core/page_feed.h"

#include <thread>

namespace brenvik::sync {

PageFeed::PageFeed(std::string table, std::string cursor, Fetch fetch)
    : table_(std::move(table)), queue_(std::make_shared<Queue>()) {
  // The detached thread holds its own share of the queue and may outlive the feed.
  std::thread(run, queue_, std::move(cursor), std::move(fetch)).detach();
}

PageFeed::~PageFeed() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->cancelled = true;
  }
  // Interrupts a fetch that honours the token; the notify below wakes a thread waiting for room.
  queue_->dropped.request_stop();
  queue_->changed.notify_all();
}

void PageFeed::run(std::shared_ptr<Queue> queue, std::string cursor, Fetch fetch) {
  for (;;) {
    {
      std::unique_lock lock(queue->mutex);
      queue->changed.wait(lock, [&] { return queue->cancelled || queue->ready.size() < kAhead; });
      if (queue->cancelled) break;
    }
    FetchedPage got{cursor, std::nullopt, std::nullopt};
    try {
      got.page = fetch(cursor, queue->dropped.get_token());
    } catch (const ActorStopped&) {
      break;
    } catch (const SyncError& e) {
      // The error travels through the queue, so the pages before it are still delivered first.
      got.error = e;
    } catch (const std::exception& e) {
      got.error = SyncError::transport(std::string("page download failed: ") + e.what());
    }
    const bool more = got.page && got.page->continues();
    if (more) cursor = got.page->next_cursor;
    {
      std::lock_guard lock(queue->mutex);
      // Checked again because the feed may have been dropped during the fetch.
      if (queue->cancelled) break;
      queue->ready.push_back(std::move(got));
    }
    queue->changed.notify_all();
    if (!more) break;
  }
  {
    // Reached from each break above, so waiters are released after a cancel too.
    std::lock_guard lock(queue->mutex);
    queue->ended = true;
  }
  queue->changed.notify_all();
}

std::optional<FetchedPage> PageFeed::take(const StopReceiver& stop) {
  std::unique_lock lock(queue_->mutex);
  // False means stop was requested while there was neither a page nor an end.
  if (!queue_->changed.wait(lock, stop.token(), [&] { return !queue_->ready.empty() || queue_->ended; }))
    throw ActorStopped{};
  if (queue_->ready.empty()) return std::nullopt;
  FetchedPage page = std::move(queue_->ready.front());
  queue_->ready.pop_front();
  lock.unlock();
  queue_->changed.notify_all();
  return page;
}

bool PageFeed::wait_ended(std::chrono::milliseconds limit) {
  std::unique_lock lock(queue_->mutex);
  return queue_->changed.wait_for(lock, limit, [&] { return queue_->ended; });
}

}  // namespace brenvik::sync
