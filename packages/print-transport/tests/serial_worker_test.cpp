#include "serial_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace brenvik::print {
namespace {

using namespace std::chrono_literals;

// Work waiting for its delay holds up nothing posted after it; what is due runs in the order posted,
// and nothing runs beside anything else.
TEST(SerialWorker, DelayedWorkWaitsWithoutHoldingUpTheQueue) {
  std::mutex mutex;
  std::vector<std::string> ran;
  int running = 0, most = 0;
  auto item = [&](std::string name) {
    return [&, name] {
      {
        std::lock_guard lock(mutex);
        most = std::max(most, ++running);
      }
      std::this_thread::sleep_for(2ms);
      std::lock_guard lock(mutex);
      --running;
      ran.push_back(name);
    };
  };
  std::promise<void> all_done;
  {
    SerialWorker worker("test-worker");
    worker.post_after(300ms, item("late"));
    worker.post_after(300ms, [&, late = item("late too")] {
      late();
      all_done.set_value();
    });
    for (const char* name : {"a", "b", "c"}) worker.post(item(name));
    ASSERT_EQ(all_done.get_future().wait_for(30s), std::future_status::ready);
    // Dropped with the worker: never runs.
    worker.post_after(10s, item("never"));
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "late", "late too"}));
  EXPECT_EQ(most, 1);
}

}  // namespace
}  // namespace brenvik::print
