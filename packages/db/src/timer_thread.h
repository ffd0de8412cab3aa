// A thread of the pool's own that runs callbacks now or at a deadline (private to the pool).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace brenvik::db::detail {

class TimerThread {
 public:
  using Clock = std::chrono::steady_clock;
  TimerThread();
  ~TimerThread();  // drops what has not run; from its own thread the thread is left to end alone
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  void post(std::function<void()> fn) { post_at(Clock::time_point::min(), std::move(fn)); }
  void post_at(Clock::time_point when, std::function<void()> fn);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace brenvik::db::detail
