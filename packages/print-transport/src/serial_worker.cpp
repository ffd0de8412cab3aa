/*
 * Runs posted functions one by one on a dedicated thread, taking them from a map sorted by due
 * time and guarded by one mutex. Posting inserts an item and wakes the thread, which looks at the
 * front again after each wait and runs a due item with the mutex released. The thread holds its
 * own share of the state, which can therefore outlive the worker object.
 */
#include "serial_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace brenvik::print {

struct SerialWorker::State {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::condition_variable wake;
  // Ordered by when each item is due, then by the order it was posted.
  std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> queue;
  std::uint64_t posted = 0;
  bool stopping = false;
  std::thread thread;

  void add(Clock::time_point due, std::function<void()> work) {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      queue.emplace(std::make_pair(due, posted++), std::move(work));
    }
    wake.notify_one();
  }

  static void run(std::shared_ptr<State> self) {
    std::unique_lock lock(self->mutex);
    while (!self->stopping) {
      if (self->queue.empty()) {
        self->wake.wait(lock);
        continue;
      }
      auto first = self->queue.begin();
      if (first->first.first > Clock::now()) {
        self->wake.wait_until(lock, first->first.first);
        continue;
      }
      auto work = std::move(first->second);
      self->queue.erase(first);
      lock.unlock();
      work();
      // This must also come before relocking: destroying what the work held may post again or
      // destroy the worker, and both take this mutex.
      work = nullptr;  // what it held goes before the next item runs
      lock.lock();
    }
  }
};

SerialWorker::SerialWorker(std::string name) : state_(std::make_shared<State>()) {
  state_->thread = std::thread(&State::run, state_);
  pthread_setname_np(state_->thread.native_handle(), name.substr(0, 15).c_str());
}

SerialWorker::~SerialWorker() {
  // Emptied outside the lock, since destroying an item's captures may call post, which takes the
  // same mutex before it discards the work.
  std::map<std::pair<State::Clock::time_point, std::uint64_t>, std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->queue);
  }
  state_->wake.notify_one();
  dropped.clear();
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    state_->thread.detach();
  } else {
    state_->thread.join();
  }
}

void SerialWorker::post(std::function<void()> work) { state_->add(State::Clock::now(), std::move(work)); }

// Due time decides the order: if a running item blocks until 200 ms, work delayed to 100 ms runs
// before work posted at 150 ms.
void SerialWorker::post_after(std::chrono::milliseconds delay, std::function<void()> work) {
  state_->add(State::Clock::now() + delay, std::move(work));
}

}  // namespace brenvik::print
