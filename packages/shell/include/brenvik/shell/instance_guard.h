// One running instance per user: the first start listens on a Unix-domain socket, a later start
// hands its arguments and working directory to it and ends.
//
// `acquire` is called once at start-up, from the main thread. In the first instance the callback
// runs on the guard's own listener thread, once per later start, after the sender's user id was
// checked (only the same user may hand over); the caller moves the work to wherever it belongs. Later
// starts are heard one at a time, and each read on either side gives up after a few seconds of
// silence, so a peer that connects and says nothing holds up nobody for long. The listener stops
// (at once, even in the middle of a read) and the socket file is removed when the guard is destroyed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brenvik::shell {

struct SecondStart {
  std::vector<std::string> args;  // including the program path
  std::string cwd;
};

class InstanceGuard {
 public:
  using OnSecondStart = std::function<void(SecondStart)>;

  enum class Role { First, HandedOver };

  struct Outcome {
    Role role;
    std::unique_ptr<InstanceGuard> guard;  // set for Role::First
  };

  // Becomes the first instance (listening at `socket_path`), or hands `mine` to the instance that
  // listens there. A socket file left behind by a dead instance is replaced; an instance that is
  // going (killed, or ending) and drops the hand-over unanswered is waited for until it is gone, a
  // few seconds at most, and then replaced. Throws std::runtime_error when neither works (path too
  // long, folder missing, an instance that drops every hand-over and stays, ...).
  static Outcome acquire(const std::filesystem::path& socket_path, const SecondStart& mine,
                         OnSecondStart on_second_start);

  ~InstanceGuard();
  // Stops listening and removes the socket file now (a restart must not hand its start back here).
  // Idempotent; not concurrent with itself.
  void close();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  struct Impl;

 private:
  explicit InstanceGuard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// $XDG_RUNTIME_DIR/<identifier>.sock when that folder exists, else <cache dir>/instance.sock.
std::filesystem::path default_instance_socket(std::string_view identifier,
                                              const std::filesystem::path& cache_dir);

}  // namespace brenvik::shell
