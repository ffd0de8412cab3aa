#include "brenvik/shell/instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "brenvik/json/parse.h"
#include "brenvik/logging/log.h"

namespace brenvik::shell {
namespace {

constexpr std::string_view kTarget = "brenvik_shell::single_instance";
constexpr std::size_t kMaxMessage = 1 << 20;
// A hand-over is written at once and acknowledged at once: a peer that says nothing for this long is
// stuck, or holding the socket on purpose, and is dropped.
constexpr std::chrono::milliseconds kReadLimit{3000};
// How long a start waits for an instance that is going (killed, or ending) to let go of the socket,
// and how often it looks again meanwhile.
constexpr std::chrono::milliseconds kGoingLimit{10000};
constexpr std::chrono::milliseconds kGoingPause{50};

using Clock = std::chrono::steady_clock;

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::runtime_error sys_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof(addr.sun_path)) throw std::runtime_error("socket path too long: " + s);
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads to end of stream, giving up at `limit` bytes, after kReadLimit, or once `wake` (when given)
// becomes readable.
bool read_all(int fd, std::string& out, std::size_t limit, int wake = -1) {
  char buf[4096];
  const auto until = Clock::now() + kReadLimit;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int ready = ::poll(fds, wake >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (wake >= 0 && fds[1].revents)) return false;
    if (ready == 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > limit) return false;
  }
}

enum class HandOver {
  Landed,       // the running instance acknowledged it
  NobodyThere,  // nothing listens at the path
  Unanswered,   // the listener went without an answer: an instance killed or ending, whose socket
                // still took the connection; it has not seen the hand-over
  Silent,       // no word within the read limit: an instance that is stuck or busy with another start
};

// Hands our arguments to the running instance and waits for its acknowledgement, so that the
// hand-over has landed before this process ends.
HandOver hand_over(const sockaddr_un& addr, const SecondStart& mine) {
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0) throw sys_error("socket");
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return HandOver::NobodyThere;
  nlohmann::json msg{{"args", mine.args}, {"cwd", mine.cwd}};
  // A listener that goes before taking the connection resets it, and the write may meet that.
  if (!write_all(s.fd, msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
    if (errno == ECONNRESET || errno == EPIPE) return HandOver::Unanswered;
    throw sys_error("hand over to the running instance");
  }
  ::shutdown(s.fd, SHUT_WR);
  std::string ack;
  errno = 0;
  if (read_all(s.fd, ack, 16)) return ack == "ok" ? HandOver::Landed : HandOver::Unanswered;
  return errno == ECONNRESET ? HandOver::Unanswered : HandOver::Silent;
}

}  // namespace

struct InstanceGuard::Impl {
  std::filesystem::path path;
  Fd listener;
  int wake[2] = {-1, -1};
  OnSecondStart callback;
  std::thread thread;

  ~Impl() {
    if (wake[1] >= 0) {
      char c = 0;
      [[maybe_unused]] auto n = ::write(wake[1], &c, 1);
    }
    if (thread.joinable()) thread.join();
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }

  void serve_one(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      log::warn(kTarget, "ignored a hand-over from another user");
      return;
    }
    std::string data;
    if (!read_all(fd, data, kMaxMessage, wake[0])) return;
    SecondStart start;
    try {
      auto msg = json::parse(data);
      start.args = msg.at("args").get<std::vector<std::string>>();
      start.cwd = msg.value("cwd", "");
    } catch (const std::exception& e) {
      log::warn(kTarget, std::string("malformed hand-over: ") + e.what());
      return;
    }
    try {
      callback(std::move(start));
    } catch (const std::exception& e) {
      log::error(kTarget, std::string("second-start callback failed: ") + e.what());
    }
    write_all(fd, "ok");
  }

  void loop() {
    for (;;) {
      pollfd fds[2] = {{listener.fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      Fd conn(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (conn.fd >= 0) serve_one(conn.fd);
    }
  }
};

InstanceGuard::InstanceGuard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceGuard::~InstanceGuard() = default;

void InstanceGuard::close() { impl_.reset(); }

InstanceGuard::Outcome InstanceGuard::acquire(const std::filesystem::path& socket_path,
                                              const SecondStart& mine, OnSecondStart on_second_start) {
  auto addr = address_of(socket_path);
  // A killed instance keeps taking connections until the system has finished ending it, which a loaded
  // machine draws out: a start meeting it waits until it is gone and takes its place, rather than end
  // as if it had handed over.
  const auto going_until = Clock::now() + kGoingLimit;
  auto reach = [&] {
    for (;;) {
      auto h = hand_over(addr, mine);
      if (h != HandOver::Unanswered) return h;
      if (Clock::now() >= going_until)
        throw std::runtime_error("the instance at " + socket_path.string() + " neither answers nor ends");
      std::this_thread::sleep_for(kGoingPause);
    }
  };
  // Two attempts: a start racing ours may bind between our failed connect and our bind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (reach() != HandOver::NobodyThere) return {Role::HandedOver, nullptr};

    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.fd < 0) throw sys_error("socket");
    mode_t old_mask = ::umask(0077);
    int bound = ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    int bind_errno = errno;
    ::umask(old_mask);
    if (bound != 0 && bind_errno == EADDRINUSE) {
      // Nobody answered at that path a moment ago: a dead instance's file, unless one just started.
      if (attempt == 0 && reach() == HandOver::NobodyThere) {
        std::error_code ec;
        std::filesystem::remove(socket_path, ec);
        continue;
      }
      if (attempt == 0) return {Role::HandedOver, nullptr};
    }
    if (bound != 0) {
      errno = bind_errno;
      throw sys_error("bind " + socket_path.string());
    }
    if (::listen(listener.fd, 16) != 0) throw sys_error("listen");

    auto impl = std::make_unique<Impl>();
    impl->path = socket_path;
    impl->listener = std::move(listener);
    impl->callback = std::move(on_second_start);
    if (::pipe2(impl->wake, O_CLOEXEC) != 0) throw sys_error("pipe");
    impl->thread = std::thread([raw = impl.get()] { raw->loop(); });
    return {Role::First, std::unique_ptr<InstanceGuard>(new InstanceGuard(std::move(impl)))};
  }
  throw std::runtime_error("could not take the instance socket " + socket_path.string());
}

std::filesystem::path default_instance_socket(std::string_view identifier,
                                              const std::filesystem::path& cache_dir) {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    std::error_code ec;
    if (std::filesystem::is_directory(run, ec))
      return std::filesystem::path(run) / (std::string(identifier) + ".sock");
  }
  return cache_dir / "instance.sock";
}

}  // namespace brenvik::shell
