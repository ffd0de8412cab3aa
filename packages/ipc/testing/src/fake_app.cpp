/*
 * An in-memory application for tests: it records emitted events, keeps windows and monitors in
 * plain containers, and runs commands through a table while waiting for their answer. Events are
 * appended under mutex_ and announced on changed_, which is what wakes wait_event. The window and
 * monitor data are read and changed without that lock.
 */
#include "brenvik/ipc/testing/fake_app.h"

#include <algorithm>
#include <atomic>

namespace brenvik::ipc::testing {

void FakeApp::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  // The empty label marks an event sent to no particular window.
  events_.push_back({"", std::string(event), payload});
  changed_.notify_all();
}

void FakeApp::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(label), std::string(event), payload});
  changed_.notify_all();
}

bool FakeApp::has_window(std::string_view label) {
  return std::find(windows.begin(), windows.end(), label) != windows.end();
}

void FakeApp::create_window(const WindowSpec& spec) {
  windows.push_back(spec.label);
  if (spec.monitor) window_monitor[spec.label] = *spec.monitor;
}

void FakeApp::close_window(std::string_view label) {
  // create_window does not check for duplicates, so every entry with this label is dropped here.
  windows.erase(std::remove(windows.begin(), windows.end(), label), windows.end());
  window_monitor.erase(std::string(label));
}

void FakeApp::move_window_to(std::string_view label, const Monitor& monitor) {
  window_monitor[std::string(label)] = monitor;
}

std::optional<Monitor> FakeApp::current_monitor(std::string_view label) {
  // A recorded placement wins over the fallback, which serves only "main" and only while its index
  // lies inside monitors_.
  auto it = window_monitor.find(std::string(label));
  if (it != window_monitor.end()) return it->second;
  if (label == "main" && main_monitor_index && *main_monitor_index < monitors_.size())
    return monitors_[*main_monitor_index];
  return std::nullopt;
}

std::optional<Monitor> FakeApp::primary_monitor() {
  if (primary_monitor_index && *primary_monitor_index < monitors_.size()) return monitors_[*primary_monitor_index];
  return std::nullopt;
}

Answer FakeApp::call(const CommandTable& table, const std::string& command, Json args, const std::string& window,
                     std::chrono::milliseconds timeout) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    bool on_caller = false;
    Json value;
  };
  // Shared ownership lets a responder that answers after the timeout still write to live memory
  // once call has returned.
  auto shared = std::make_shared<Shared>();
  Invoke inv;
  inv.command = command;
  inv.args = std::move(args);
  inv.window = window;
  // Needs the app to be owned by a shared_ptr already, else this throws std::bad_weak_ptr.
  inv.app = shared_from_this();
  const auto caller = std::this_thread::get_id();
  inv.respond = Responder([shared, caller](bool ok, Json value) {
    std::lock_guard lock(shared->mutex);
    shared->ok = ok;
    shared->value = std::move(value);
    shared->done = true;
    shared->on_caller = std::this_thread::get_id() == caller;
    shared->cv.notify_all();
  });
  Answer answer;
  answer.found = table.dispatch(std::move(inv));
  if (!answer.found) {
    answer.value = "Command " + command + " not found";
    return answer;
  }
  // Locked only after dispatch: an inline command answers on this very thread and takes the same
  // mutex, so holding it earlier would deadlock.
  std::unique_lock lock(shared->mutex);
  // The predicate is tested before sleeping, so an answer given during dispatch returns at once.
  if (!shared->cv.wait_for(lock, timeout, [&] { return shared->done; })) {
    answer.value = "no answer within the timeout";
    return answer;
  }
  // Asked of the answer itself, not of the clock: a worker may answer before dispatch returns.
  answer.answered_on_calling_thread = shared->on_caller;
  answer.ok = shared->ok;
  answer.value = shared->value;
  return answer;
}

std::vector<EmittedEvent> FakeApp::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::optional<Json> FakeApp::wait_event(const std::string& event, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<Json> found;
  // Events recorded before the call count too, and none is consumed: waiting twice for one name
  // gives the first payload both times. On timeout `found` stays empty.
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& e : events_)
      if (e.event == event) {
        found = e.payload;
        return true;
      }
    return false;
  });
  return found;
}

}  // namespace brenvik::ipc::testing
