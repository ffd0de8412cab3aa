/*
 * Tests the runtime through its public interface: tasks running side by side, results and
 * exceptions coming back through futures, repeated shutdown, and telling its own threads from
 * others.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "brenvik/runtime/runtime.h"

using brenvik::rt::Runtime;

TEST(Runtime, TasksRunConcurrentlyOnWorkerThreads) {
  Runtime rt(Runtime::Options{.workers = 2, .blocking_threads = 2});
  std::latch both(2);
  std::latch done(2);
  for (int i = 0; i < 2; ++i)
    rt.spawn([&] {
      both.arrive_and_wait();  // deadlocks unless two workers run at once
      done.count_down();
    });
  // The tasks hold references to the local latches, so the test must not return before both have
  // counted down.
  done.wait();
}

TEST(Runtime, BlockingWorkHandsBackResultsAndExceptions) {
  Runtime rt;
  auto ok = rt.run_blocking([] { return 42; });
  auto bad = rt.run_blocking([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(ok.get(), 42);
  EXPECT_THROW(bad.get(), std::runtime_error);
}

TEST(Runtime, ShutdownJoinsAndIsIdempotent) {
  Runtime rt;
  std::atomic<int> ran{0};
  auto f = rt.run_blocking([&] { return ++ran; });
  f.wait();
  rt.shutdown();
  // The destructor makes a third call when the test ends.
  rt.shutdown();
  EXPECT_EQ(ran.load(), 1);
}

TEST(Runtime, KnowsItsOwnThreads) {
  Runtime rt;
  EXPECT_FALSE(rt.on_runtime_thread());
  EXPECT_TRUE(rt.run_blocking([&] { return rt.on_runtime_thread(); }).get());
  std::promise<bool> on_task;
  // spawn hands nothing back, so a promise carries the answer out of the task.
  rt.spawn([&] { on_task.set_value(rt.on_runtime_thread()); });
  EXPECT_TRUE(on_task.get_future().get());
}
