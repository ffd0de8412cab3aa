// One thread of its own that runs the work handed to it one item at a time: at once in the order it
// was handed over (`post`), or once a delay has passed (`post_after`). A device that blocks for long
// only ever holds up the work queued behind it here, never a thread that other commands share.
//
// Any thread may post. The destructor drops the work not yet started and waits for the running item;
// when it runs on the worker's own thread (an item dropped the last owner) it lets the thread end by
// itself instead.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace brenvik::print {

class SerialWorker {
 public:
  // `name`: the thread's name as the system shows it (at most 15 characters).
  explicit SerialWorker(std::string name);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> work);
  void post_after(std::chrono::milliseconds delay, std::function<void()> work);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace brenvik::print
