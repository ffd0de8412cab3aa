/*
 * Supplies the time and delayed callbacks in two forms. One reads the system clocks and arms asio
 * timers on the runtime's io_context. The other holds its own monotonic and wall time, queues
 * callbacks in `timers_`, and runs those that are due on the thread that calls `advance`.
 */
#include "brenvik/sync_core/clock.h"

#include <boost/asio/steady_timer.hpp>
#include <algorithm>

#include "brenvik/runtime/asio.h"

namespace brenvik::sync {
namespace {

class RuntimeClock : public Clock {
 public:
  explicit RuntimeClock(rt::Runtime& runtime) : runtime_(runtime) {}
  Instant now() override { return std::chrono::steady_clock::now(); }
  std::uint64_t now_ms() override { return system_now_ms(); }
  void call_after(Duration delay, std::function<void()> fn) override {
    // The handler's copy of the pointer keeps the timer alive after this method returns. Without
    // it the timer would be destroyed here and its wait cancelled, so `fn` would not run.
    auto timer = std::make_shared<boost::asio::steady_timer>(rt::io_context(runtime_), delay);
    timer->async_wait([timer, fn = std::move(fn)](const boost::system::error_code& ec) {
      if (!ec) fn();
    });
  }

 private:
  rt::Runtime& runtime_;
};

}  // namespace

std::uint64_t system_now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A system clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::shared_ptr<Clock> runtime_clock(rt::Runtime& runtime) { return std::make_shared<RuntimeClock>(runtime); }

Clock::Instant ManualClock::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

std::uint64_t ManualClock::now_ms() {
  std::lock_guard lock(mutex_);
  return wall_ms_;
}

void ManualClock::set_now_ms(std::uint64_t ms) {
  std::lock_guard lock(mutex_);
  wall_ms_ = ms;
}

void ManualClock::call_after(Duration delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  timers_.push_back({now_ + delay, seq_++, std::move(fn)});
}

std::size_t ManualClock::pending_timers() {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

void ManualClock::advance(Duration by) {
  std::unique_lock lock(mutex_);
  const Instant target = now_ + by;
  for (;;) {
    // Searched afresh each round, because a callback may have queued more timers. Equal due times
    // run in the order they were queued.
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    if (next == timers_.end() || next->due > target) break;
    auto step = next->due - now_;
    if (step > Duration::zero()) {
      now_ = next->due;
      wall_ms_ += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(step).count());
    }
    // Taken out and erased before the unlock: `fn` may call back into this clock, which locks the
    // same mutex and can move the elements of `timers_`.
    auto fn = std::move(next->fn);
    timers_.erase(next);
    lock.unlock();
    fn();
    lock.lock();
  }
  auto step = target - now_;
  now_ = target;
  wall_ms_ += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(step).count());
}

}  // namespace brenvik::sync
