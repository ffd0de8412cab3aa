// An ESC/POS network printer for tests, listening on a loopback address (127.0.0.x).
//
// Each connection is read on a thread of its own. DLE EOT n requests at the start of a connection are
// answered from the reply table (the printer's state); the first other byte starts the job, and
// everything from there on is recorded as the job's bytes. The emulator can also misbehave: reset the
// connection on a status request or after some job bytes, stop reading, or keep its side open after
// the client has finished. Thread-safe; the destructor stops the listener and joins every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brenvik::print::testing {

class PrinterEmulator {
 public:
  enum class State { Ready, PaperOut, CoverOpen, Fault, Silent, Garbage };

  struct Session {
    std::vector<std::uint8_t> status_requests;  // the n of each DLE EOT n, in order
    std::vector<std::uint8_t> job;              // every byte after the status requests
    bool finished = false;                      // the client closed or the connection ended
  };

  // Listens on `host`, on `port` (0: a free port chosen by the system).
  explicit PrinterEmulator(std::string host = "127.0.0.1", std::uint16_t port = 0,
                           State state = State::Ready);
  ~PrinterEmulator();
  PrinterEmulator(const PrinterEmulator&) = delete;
  PrinterEmulator& operator=(const PrinterEmulator&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const { return host_ + ":" + std::to_string(port_); }

  void set_state(State state);
  // Overrides one reply: the byte answered to DLE EOT n, or no answer.
  void set_reply(std::uint8_t n, std::optional<std::uint8_t> reply);
  // Resets the connection instead of answering DLE EOT n.
  void reset_on_request(std::uint8_t n);
  // Resets the connection once a job has delivered this many bytes.
  void reset_after_job_bytes(std::size_t count);
  // Stops reading once a job has delivered this many bytes (the sender's buffers fill up).
  void stop_reading_after_job_bytes(std::size_t count);
  // After the client shut its side, keeps the connection open this long before closing.
  void linger_after_client_close(std::chrono::milliseconds time);

  // Waits until `count` sessions have finished; false on time-out.
  bool wait_finished(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<Session> sessions();
  std::size_t accepted();

 private:
  void accept_loop();
  void serve(int fd, std::size_t index);

  std::string host_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint8_t, std::optional<std::uint8_t>> replies_;
  std::optional<std::uint8_t> reset_on_request_;
  std::optional<std::size_t> reset_after_;
  std::optional<std::size_t> stop_reading_after_;
  std::chrono::milliseconds linger_{0};
  std::vector<Session> sessions_;
  std::vector<int> open_fds_;
  bool stopping_ = false;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace brenvik::print::testing
