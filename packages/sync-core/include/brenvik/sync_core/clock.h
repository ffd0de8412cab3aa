// The engine's seam for time: the monotonic clock, the wall clock in milliseconds, and one-shot
// timers. Production code uses `runtime_clock`; tests drive a `ManualClock` so that no test waits
// through a real throttle or notifier period.
//
// Implementations are thread-safe. Timer callbacks run without any clock lock held, on a runtime
// worker (runtime clock) or on the thread that calls `advance` (manual clock).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace brenvik::rt {
class Runtime;
}

namespace brenvik::sync {

class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;
  virtual ~Clock() = default;
  virtual Instant now() = 0;
  // Milliseconds since the Unix epoch, 0 for a clock set before 1970.
  virtual std::uint64_t now_ms() = 0;
  // Runs `fn` once, `delay` from now.
  virtual void call_after(Duration delay, std::function<void()> fn) = 0;
};

// The system clocks, with timers on the runtime's task workers. The runtime must outlive every timer.
std::shared_ptr<Clock> runtime_clock(rt::Runtime& runtime);

// Milliseconds since the Unix epoch from the system clock (0 before 1970).
std::uint64_t system_now_ms();

// A clock that moves only when told to (tests).
class ManualClock : public Clock {
 public:
  Instant now() override;
  std::uint64_t now_ms() override;
  void call_after(Duration delay, std::function<void()> fn) override;

  // Moves time forward by `by`, running every timer that falls due, in due order, each at its own
  // instant.
  void advance(Duration by);
  void set_now_ms(std::uint64_t ms);
  std::size_t pending_timers();

 private:
  struct Timer {
    Instant due;
    std::uint64_t seq;
    std::function<void()> fn;
  };
  std::mutex mutex_;
  Instant now_{std::chrono::hours(1)};
  std::uint64_t wall_ms_ = 1'700'000'000'000;
  std::uint64_t seq_ = 0;
  std::vector<Timer> timers_;
};

}  // namespace brenvik::sync
