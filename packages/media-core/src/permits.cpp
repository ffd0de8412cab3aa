/*
 * Hands out a fixed number of permits to callbacks, first come first served, without blocking the
 * caller. Callbacks wait in a queue only while no permit is free.
 */
#include "brenvik/media_core/permits.h"

namespace brenvik::media {

void Permits::acquire(std::function<void()> on_permit) {
  {
    std::lock_guard lock(mutex_);
    if (available_ == 0) {
      waiters_.push_back(std::move(on_permit));
      return;
    }
    --available_;
  }
  dispatch_(std::move(on_permit));
}

void Permits::release() {
  std::function<void()> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      ++available_;
      return;
    }
    // The permit passes straight to the oldest waiter, so available_ stays at zero.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  // Dispatched after unlocking, because the callback may itself call release.
  dispatch_(std::move(next));
}

int Permits::available() const {
  std::lock_guard lock(mutex_);
  return available_;
}

std::size_t Permits::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace brenvik::media
