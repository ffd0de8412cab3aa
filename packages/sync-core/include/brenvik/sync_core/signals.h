// The probe signal an active shop hands to its realtime task: a notify-one, so a notification that
// finds no waiter is kept as one pending permit (several collapse into one) and completes the next
// wait at once. The shop's stop signal is in stop_signal.h.
//
// Thread rule: every operation may be called from any thread. The waker runs on the notifying thread,
// without any lock held; it must only hand the news on (post to the task's executor).
// Lifetime: shared by the shop and its realtime task.
#pragma once

#include <functional>
#include <mutex>

namespace brenvik::sync {

class ProbeSignal {
 public:
  // Stores one permit and wakes the waiter, if one is registered.
  void notify();
  // Consumes the pending permit; true when there was one.
  bool take();
  // The one waker (a later call replaces it; an empty function removes it).
  void set_waker(std::function<void()> fn);

 private:
  std::mutex mutex_;
  bool permit_ = false;
  std::function<void()> waker_;
};

}  // namespace brenvik::sync
