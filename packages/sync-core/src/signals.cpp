#include "brenvik/sync_core/signals.h"

#include <utility>
#include <vector>

namespace brenvik::sync {

void StopSignal::fire() {
  std::map<std::uint64_t, std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    if (fired_) return;
    fired_ = true;
    wakers.swap(wakers_);
  }
  for (auto& [id, fn] : wakers) fn();
}

bool StopSignal::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

std::uint64_t StopSignal::on_fire(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  auto id = next_++;
  if (fired_) {
    lock.unlock();
    fn();
    return id;
  }
  wakers_.emplace(id, std::move(fn));
  return id;
}

void StopSignal::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  wakers_.erase(id);
}

void ProbeSignal::notify() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
    waker = waker_;
  }
  if (waker) waker();
}

bool ProbeSignal::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(permit_, false);
}

void ProbeSignal::set_waker(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(fn);
}

}  // namespace brenvik::sync
