// The slot that holds the running sync engine of the active shop database.
//
// `sync_configure` fills it while holding `mutex` for its whole run; `db_use_user` holds `mutex` from
// taking the engine out until the new user's database is in place, so no engine can be built on the
// old user's database in between. Other sync commands lock it only to copy `manager`. Waiters get the
// mutex in arrival order. Any thread; `mutex` guards `manager`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace brenvik::sync_host {

// What the host needs of a running sync engine.
class SyncEngineHandle {
 public:
  virtual ~SyncEngineHandle();
  // Ends the active shop's tasks and clears the credentials; never waits for the tasks to end.
  virtual void stop() = 0;
};

// A mutex that serves its waiters in arrival order. Lockable, so std::unique_lock works with it.
class FairMutex {
 public:
  void lock();
  bool try_lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

struct ManagerSlot {
  FairMutex mutex;
  std::shared_ptr<SyncEngineHandle> manager;  // guarded by mutex; empty until configured
};

}  // namespace brenvik::sync_host
