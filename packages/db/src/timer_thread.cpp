#include "timer_thread.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace brenvik::db::detail {

struct TimerThread::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::multimap<Clock::time_point, std::function<void()>> due;  // equal deadlines keep their order
  bool stopping = false;
  std::thread thread;

  void loop() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (due.empty()) {
        wake.wait(lock);
        continue;
      }
      auto first = due.begin();
      if (first->first > Clock::now()) {
        wake.wait_until(lock, first->first);
        continue;
      }
      auto fn = std::move(first->second);
      due.erase(first);
      lock.unlock();
      fn();
      fn = nullptr;  // whatever it captured is released before the lock is taken again
      lock.lock();
    }
    auto dropped = std::move(due);
    lock.unlock();  // what the dropped callbacks captured may end the owner, which takes this lock
  }
};

TimerThread::TimerThread() : state_(std::make_shared<State>()) {
  state_->thread = std::thread([s = state_] { s->loop(); });
}

TimerThread::~TimerThread() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_one();
  if (std::this_thread::get_id() == state_->thread.get_id())
    state_->thread.detach();
  else
    state_->thread.join();
}

void TimerThread::post_at(Clock::time_point when, std::function<void()> fn) {
  {
    std::lock_guard lock(state_->mutex);
    state_->due.emplace(when, std::move(fn));
  }
  state_->wake.notify_one();
}

}  // namespace brenvik::db::detail
