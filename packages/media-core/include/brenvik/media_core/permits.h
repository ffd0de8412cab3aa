// A counting semaphore whose waiters are callbacks served in order of arrival, so that a download
// waiting for a permit holds no thread.
//
// Thread-safe. `acquire` runs the callback through `dispatch` (never inline under the lock) once a
// permit is held; the holder calls `release` exactly once, which hands the permit to the next waiter.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace brenvik::media {

class Permits {
 public:
  using Dispatch = std::function<void(std::function<void()>)>;
  Permits(int count, Dispatch dispatch) : available_(count), dispatch_(std::move(dispatch)) {}

  void acquire(std::function<void()> on_permit);
  void release();
  int available() const;
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  int available_;                              // guarded by mutex_
  std::deque<std::function<void()>> waiters_;  // guarded by mutex_
  Dispatch dispatch_;
};

}  // namespace brenvik::media
