// Which monitor the customer-display window was last opened on by this module.
//
// Application-managed state, registered once, empty, before the window shell starts, and alive until
// the process ends; never persisted. The lock guards only the read or the replacement of the key and
// is never held across a window operation. Any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "brenvik/ipc/state.h"

namespace brenvik::displays {

class CustomerDisplayState {
 public:
  std::optional<std::string> screen_id() const {
    std::lock_guard lock(mutex_);
    return screen_id_;
  }
  void set_screen_id(std::optional<std::string> key) {
    std::lock_guard lock(mutex_);
    screen_id_ = std::move(key);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> screen_id_;  // none while no window of ours is open
};

// Registers an empty CustomerDisplayState as managed state (a second call keeps the first) and
// returns the managed one.
std::shared_ptr<CustomerDisplayState> manage_customer_display_state(ipc::StateStore& store);

}  // namespace brenvik::displays
