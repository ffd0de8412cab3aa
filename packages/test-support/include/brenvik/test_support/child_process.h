// A child process a test fixture starts: the backend double, an X server, weston, a private cupsd or
// D-Bus, socat, a TLS server. Whatever happens to the test, the child goes with it:
// - it runs in a process group of its own, and the object's destruction (or stop()) ends that whole
//   group: SIGTERM, a grace period, then SIGKILL, and the child is reaped;
// - the kernel sends it SIGKILL when the thread that started it ends (PR_SET_PDEATHSIG), so a test
//   that aborts, crashes or is killed does not leave it running on its port and holding ctest's
//   output open.
// Thread rule: start children from the test's own thread (the death signal follows the thread that
// forked, not the process); the object itself may then be used from any one thread at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brenvik::test_support {

class ChildProcess {
 public:
  struct Options {
    // Descriptors the child gets as its standard input, output and error (-1: inherited as they are).
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    // KEY=VALUE entries added to (or replacing those of) the test's environment.
    std::vector<std::string> env;
    // Working folder of the child (empty: the test's).
    std::string cwd;
  };

  // Starts argv[0] (looked up on PATH when it has no slash). Nothing when it cannot be started,
  // with the reason in *error when given.
  static std::optional<ChildProcess> spawn(const std::vector<std::string>& argv, const Options& options,
                                           std::string* error = nullptr);
  static std::optional<ChildProcess> spawn(const std::vector<std::string>& argv) {
    return spawn(argv, Options{});
  }

  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  // The child's process id, which is also its process group's.
  pid_t pid() const { return pid_; }

  // True while the child has not ended.
  bool running();

  // Waits up to `limit` for the child to end by itself; its wait status, or nothing if it still runs.
  std::optional<int> wait_for(std::chrono::milliseconds limit);

  // Ends the child's process group (SIGTERM, then SIGKILL after `grace`) and reaps the child; its
  // wait status. Harmless when it has already ended.
  int stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  bool reap(bool block);

  pid_t pid_ = -1;
  int status_ = 0;
};

}  // namespace brenvik::test_support
