#include "brenvik/test_support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using brenvik::test_support::ChildProcess;
using namespace std::chrono_literals;

namespace {

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    close_write();
    if (read >= 0) close(read);
  }
  void close_write() {
    if (write >= 0) close(write);
    write = -1;
  }
  // Reads until end of file (every holder of the write end gone) or `limit`; the text, and whether
  // end of file came.
  std::pair<std::string, bool> drain(std::chrono::milliseconds limit) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return {text, false};
      pollfd p{read, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(read, buf, sizeof buf);
      if (n <= 0) return {text, true};
      text.append(buf, static_cast<std::size_t>(n));
    }
  }
};

// Ended: no such process, or a zombie waiting for whoever adopted it to reap it.
bool gone(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close_paren = line.rfind(')');
  return close_paren == std::string::npos || line.compare(close_paren, 3, ") Z") == 0;
}

// What each case leaves holding the output pipe: the child, or a grandchild in its group.
const std::vector<std::vector<std::string>> kFixtures = {
    {"sleep", "600"},
    {"sh", "-c", "sleep 600 & wait"},
};

}  // namespace

// Ending the object ends the child's whole group, so nothing is left holding the test's output
// (a shell that started a job, npm that started node).
TEST(ChildProcess, DestructionEndsTheWholeGroup) {
  for (const auto& argv : kFixtures) {
    SCOPED_TRACE(argv.back());
    Pipe out;
    {
      ChildProcess::Options options;
      options.stdout_fd = out.write;
      auto child = ChildProcess::spawn(argv, options);
      ASSERT_TRUE(child);
      out.close_write();
      EXPECT_TRUE(child->running());
    }
    EXPECT_TRUE(out.drain(60s).second) << "something in the child's group outlived it";
  }
}

TEST(ChildProcess, StopReportsHowTheChildEnded) {
  auto quick = ChildProcess::spawn({"sh", "-c", "exit 3"});
  ASSERT_TRUE(quick);
  auto status = quick->wait_for(60s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3);
  EXPECT_FALSE(quick->running());

  // A child that ignores SIGTERM is killed after the grace period.
  auto stubborn = ChildProcess::spawn({"sh", "-c", "trap '' TERM; while :; do sleep 1; done"});
  ASSERT_TRUE(stubborn);
  const pid_t pid = stubborn->pid();
  std::this_thread::sleep_for(200ms);  // let the shell set its trap
  int stopped = stubborn->stop(200ms);
  EXPECT_TRUE(WIFSIGNALED(stopped) && WTERMSIG(stopped) == SIGKILL);
  EXPECT_TRUE(gone(pid));
}

TEST(ChildProcess, ProgramsThatCannotStartAreReported) {
  std::string error;
  EXPECT_FALSE(ChildProcess::spawn({"brenvik-no-such-program"}, {}, &error));
  EXPECT_NE(error.find("brenvik-no-such-program"), std::string::npos) << error;
  EXPECT_FALSE(ChildProcess::spawn({"/"}, {}, &error));  // found, but exec fails
  EXPECT_FALSE(error.empty());
}

TEST(ChildProcess, EnvironmentAndFolderReachTheChild) {
  Pipe out;
  ChildProcess::Options options;
  options.stdout_fd = out.write;
  options.env = {"BRENVIK_CHILD_TEST=seen", "HOME=/nowhere"};
  options.cwd = "/";
  auto child = ChildProcess::spawn({"sh", "-c", "echo \"$BRENVIK_CHILD_TEST $HOME $(pwd)\""}, options);
  ASSERT_TRUE(child);
  out.close_write();
  EXPECT_EQ(out.drain(60s).first, "seen /nowhere /\n");
}

// A test that aborts runs no destructor: its children must still go, or they keep their ports and
// hold ctest's output open until ctest's time-out.
TEST(ChildProcess, AnAbortingTestTakesItsChildrenAlong) {
  std::vector<std::vector<std::string>> children = {{"sleep", "600"}};
  auto double_js = std::filesystem::path(BRENVIK_SOURCE_DIR) / "devserver" / "dist" / "main.js";
  if (std::filesystem::exists(double_js) && system("node --version >/dev/null 2>&1") == 0)
    children.push_back({"node", double_js.string(), "--port", "0"});
  for (const auto& argv : children) {
    SCOPED_TRACE(argv.front());
    Pipe out;
    std::vector<std::string> helper{ABORT_HELPER};
    helper.insert(helper.end(), argv.begin(), argv.end());
    ChildProcess::Options options;
    options.stdout_fd = out.write;
    auto test = ChildProcess::spawn(helper, options);
    ASSERT_TRUE(test);
    out.close_write();
    auto [text, eof] = out.drain(60s);
    EXPECT_TRUE(eof) << "the aborted test's child still holds its output";
    auto status = test->wait_for(60s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT) << "status " << *status;
    ASSERT_FALSE(text.empty());
    const pid_t grandchild = std::stoi(text);
    for (int i = 0; i < 600 && !gone(grandchild); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(gone(grandchild));
  }
}
