/*
 * Holds a single wake-up permit: notifies that arrive before a take collapse into one.
 */
#include "brenvik/sync_core/signals.h"

#include <utility>

namespace brenvik::sync {

void ProbeSignal::notify() {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
    waker = waker_;
  }
  // Called on a copy outside the lock, so the waker may call take() itself.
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
