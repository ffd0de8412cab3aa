/*
 * Implements a first-come, first-served lock with tickets, granted in the order in which callers
 * drew them.
 */
#include "brenvik/sync_host/manager_slot.h"

namespace brenvik::sync_host {

SyncEngineHandle::~SyncEngineHandle() = default;

void FairMutex::lock() {
  std::unique_lock lock(mutex_);
  std::uint64_t ticket = next_ticket_++;
  turn_.wait(lock, [&] { return serving_ == ticket; });
}

bool FairMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (serving_ != next_ticket_) return false;
  ++next_ticket_;
  return true;
}

void FairMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
  }
  // Wakes all waiters, since notify_one could wake one whose ticket is not up yet.
  turn_.notify_all();
}

}  // namespace brenvik::sync_host
