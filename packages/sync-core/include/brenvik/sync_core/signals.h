// The two signals an active shop hands to its background tasks: the stop signal (fires once, when the
// shop is deactivated or let go of) and the probe signal (a notify-one: a notification that finds no
// waiter is kept as one pending permit; several collapse into one).
//
// Thread rule: every operation may be called from any thread. Wakers run on the notifying thread,
// without any lock held; they must only hand the news on (post to the task's executor).
// Lifetime: shared by the shop and its tasks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace brenvik::sync {

class StopSignal {
 public:
  // Fires the signal (idempotent) and runs every registered waker once.
  void fire();
  bool fired() const;
  // `fn` runs once when the signal fires (at once, on this thread, when it already has).
  std::uint64_t on_fire(std::function<void()> fn);
  void remove(std::uint64_t id);

 private:
  mutable std::mutex mutex_;
  bool fired_ = false;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, std::function<void()>> wakers_;
};

// The stop signal's only sender: the shop holds it, and dropping it fires the signal, so every task
// of the shop ends with the shop.
class StopSender {
 public:
  explicit StopSender(std::shared_ptr<StopSignal> signal) : signal_(std::move(signal)) {}
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&& other) noexcept {
    if (this != &other) {
      if (signal_) signal_->fire();
      signal_ = std::move(other.signal_);
    }
    return *this;
  }
  StopSender(const StopSender&) = delete;
  StopSender& operator=(const StopSender&) = delete;
  ~StopSender() {
    if (signal_) signal_->fire();
  }

 private:
  std::shared_ptr<StopSignal> signal_;
};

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
