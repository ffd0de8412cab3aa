#include "brenvik/shell/instance_guard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace brenvik::shell {
namespace {

class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brenvik-guard-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    socket_ = dir_ / "instance.sock";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  InstanceGuard::OnSecondStart recorder() {
    return [this](SecondStart s) {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(s));
      cv_.notify_all();
    };
  }

  std::filesystem::path dir_, socket_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<SecondStart> received_;
};

TEST_F(InstanceGuardTest, SecondStartHandsItsArgumentsToTheFirst) {
  auto first = InstanceGuard::acquire(socket_, {{"brenvik-pos"}, "/"}, recorder());
  ASSERT_EQ(first.role, InstanceGuard::Role::First);
  ASSERT_TRUE(first.guard);

  bool second_called = false;
  auto second = InstanceGuard::acquire(socket_, {{"brenvik-pos", "com.brenvik.pos://x"}, "/home/u"},
                                       [&](SecondStart) { second_called = true; });
  EXPECT_EQ(second.role, InstanceGuard::Role::HandedOver);
  EXPECT_FALSE(second.guard);

  // The hand-over waits for the first instance's acknowledgement, so the callback has run.
  std::lock_guard lock(mutex_);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].args, (std::vector<std::string>{"brenvik-pos", "com.brenvik.pos://x"}));
  EXPECT_EQ(received_[0].cwd, "/home/u");
  EXPECT_FALSE(second_called);
}

TEST_F(InstanceGuardTest, EveryLaterStartIsHandedOverInTurn) {
  auto first = InstanceGuard::acquire(socket_, {{"p"}, ""}, recorder());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(InstanceGuard::acquire(socket_, {{"p", std::to_string(i)}, ""}, {}).role,
              InstanceGuard::Role::HandedOver);
  std::lock_guard lock(mutex_);
  ASSERT_EQ(received_.size(), 3u);
  EXPECT_EQ(received_[2].args[1], "2");
}

TEST_F(InstanceGuardTest, SocketOfADeadInstanceIsTakenOver) {
  {
    // A bound socket file with no listener behind it, as a crashed instance leaves it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  ASSERT_TRUE(std::filesystem::exists(socket_));
  auto first = InstanceGuard::acquire(socket_, {{"p"}, ""}, recorder());
  EXPECT_EQ(first.role, InstanceGuard::Role::First);
  EXPECT_EQ(InstanceGuard::acquire(socket_, {{"p", "again"}, ""}, {}).role, InstanceGuard::Role::HandedOver);
}

TEST_F(InstanceGuardTest, ReleasedGuardLetsTheNextStartBeFirst) {
  { auto first = InstanceGuard::acquire(socket_, {{"p"}, ""}, recorder()); }
  EXPECT_FALSE(std::filesystem::exists(socket_));
  auto next = InstanceGuard::acquire(socket_, {{"p"}, ""}, recorder());
  EXPECT_EQ(next.role, InstanceGuard::Role::First);
  // A restart closes the guard while the program lives on: the program it starts must be first.
  next.guard->close();
  next.guard->close();
  EXPECT_FALSE(std::filesystem::exists(socket_));
  EXPECT_EQ(InstanceGuard::acquire(socket_, {{"p"}, ""}, recorder()).role, InstanceGuard::Role::First);
}

TEST_F(InstanceGuardTest, SocketIsPrivateToTheUser) {
  auto first = InstanceGuard::acquire(socket_, {{"p"}, ""}, recorder());
  auto perms = std::filesystem::status(socket_).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

// A client that connects and never speaks, as a stuck or hostile process of the same user would.
struct SilentClient {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  explicit SilentClient(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~SilentClient() { ::close(fd); }
  bool connected = false;
};

TEST_F(InstanceGuardTest, ASilentClientHoldsUpNeitherLaterStartsNorTheGuardsEnd) {
  using namespace std::chrono_literals;
  auto first = InstanceGuard::acquire(socket_, {{"p"}, ""}, recorder());
  auto silent = std::make_unique<SilentClient>(socket_);
  ASSERT_TRUE(silent->connected);

  auto later = std::async(std::launch::async, [&] { return InstanceGuard::acquire(socket_, {{"p", "later"}, ""}, {}); });
  bool handed_over_in_time = later.wait_for(20s) == std::future_status::ready;
  silent.reset();  // lets a guard without a read limit go on, so that a failure ends instead of hanging
  EXPECT_TRUE(handed_over_in_time);
  EXPECT_EQ(later.get().role, InstanceGuard::Role::HandedOver);
  {
    // The later start may stop waiting for its acknowledgement while the listener still waits out the
    // silent client, so its hand-over can arrive a moment after it has ended.
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, 20s, [&] { return !received_.empty(); });
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].args, (std::vector<std::string>{"p", "later"}));
  }

  // The program ends when its last window closes: dropping the guard must not wait on a silent client.
  silent = std::make_unique<SilentClient>(socket_);
  ASSERT_TRUE(silent->connected);
  std::this_thread::sleep_for(50ms);  // let the listener take the connection
  auto released = std::async(std::launch::async, [guard = std::move(first.guard)]() mutable { guard.reset(); });
  bool released_in_time = released.wait_for(20s) == std::future_status::ready;
  silent.reset();
  EXPECT_TRUE(released_in_time);
}

// An instance being killed: its socket still takes connections, in its backlog, until the system has
// finished ending it and closes it; nothing answers meanwhile.
struct GoingInstance {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  explicit GoingInstance(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    listening = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0;
  }
  ~GoingInstance() { gone(); }
  void gone() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  bool listening = false;
};

TEST_F(InstanceGuardTest, AStartMeetingAnInstanceThatIsGoingTakesItsPlace) {
  using namespace std::chrono_literals;
  // Killed (its socket file stays behind) or ending (the file goes with it), a moment after the start
  // has connected; and one that is gone by the time the start looks again.
  for (auto [file_stays, after] : {std::pair{true, 300ms}, std::pair{false, 300ms}, std::pair{true, 0ms}}) {
    SCOPED_TRACE(std::string(file_stays ? "killed" : "ending") + " after " + std::to_string(after.count()) + " ms");
    GoingInstance going(socket_);
    ASSERT_TRUE(going.listening);
    auto start = std::async(std::launch::async, [&] { return InstanceGuard::acquire(socket_, {{"p"}, ""}, recorder()); });
    std::this_thread::sleep_for(after);
    if (!file_stays) std::filesystem::remove(socket_);
    going.gone();
    ASSERT_EQ(start.wait_for(20s), std::future_status::ready);
    auto outcome = start.get();
    ASSERT_EQ(outcome.role, InstanceGuard::Role::First);
    // It is the instance now: the next start hands over to it.
    EXPECT_EQ(InstanceGuard::acquire(socket_, {{"p", "next"}, ""}, {}).role, InstanceGuard::Role::HandedOver);
    outcome.guard.reset();
  }
  std::lock_guard lock(mutex_);
  ASSERT_EQ(received_.size(), 3u);
  EXPECT_EQ(received_[0].args, (std::vector<std::string>{"p", "next"}));
}

TEST_F(InstanceGuardTest, AnInstanceThatDropsEveryHandOverAndStaysFailsTheStart) {
  using namespace std::chrono_literals;
  GoingInstance stays(socket_);
  ASSERT_TRUE(stays.listening);
  std::atomic<bool> done = false;
  std::thread dropper([&] {
    while (!done) {
      pollfd p{stays.fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) ::close(::accept(stays.fd, nullptr, nullptr));
    }
  });
  auto start = std::async(std::launch::async, [&] { return InstanceGuard::acquire(socket_, {{"p"}, ""}, {}); });
  bool ended = start.wait_for(30s) == std::future_status::ready;
  done = true;
  dropper.join();
  ASSERT_TRUE(ended);
  EXPECT_THROW(start.get(), std::runtime_error);
}

TEST(InstanceSocketPath, RuntimeDirElseCacheDir) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", "/tmp", 1);
  EXPECT_EQ(default_instance_socket("com.brenvik.pos", "/c"),
            std::filesystem::path("/tmp/com.brenvik.pos.sock"));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(default_instance_socket("com.brenvik.pos", "/c"), std::filesystem::path("/c/instance.sock"));
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace brenvik::shell
