/*
 * Runs the pole display commands through a FakeApp and checks the answers, the bytes that arrive
 * and the warnings logged. The fixture's tests write to one end of a socat terminal pair and read
 * the other; they need the near end named by set_serial_port_lister, a setting that outlives the
 * fixture and so is cleared after each test. The remaining tests do without socat: they cover
 * ports that cannot or must not be opened, arguments refused before a write is numbered, and a
 * task that throws.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "brenvik/displays/commands.h"
#include "brenvik/displays/pole_display.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/test_support/child_process.h"
#include "log_capture.h"

extern char** environ;

using brenvik::ipc::Json;
using brenvik::ipc::testing::FakeApp;
namespace displays = brenvik::displays;
using namespace std::chrono_literals;

namespace {

// Two pseudo-terminals joined by socat: the display's port (`port`) and the far end the test reads.
class SerialPair {
 public:
  // Gives null when the pipe, the spawn or the search for the terminals fails, which the fixture
  // turns into a skip. The standard error of socat goes into a pipe because its log is where the
  // terminals' names are found.
  static std::unique_ptr<SerialPair> start() {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return nullptr;
    brenvik::test_support::ChildProcess::Options options;
    options.stderr_fd = err[1];
    // The parent closes its own write end right after the spawn; while that stayed open, a socat
    // that exits would never show as end of file in find_ptys.
    auto socat = brenvik::test_support::ChildProcess::spawn(
        {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"}, options);
    ::close(err[1]);
    if (!socat) {
      ::close(err[0]);
      return nullptr;
    }
    // From here the pair owns the process and the read end, so the destructor cleans up both when
    // find_ptys fails. The private constructor rules out make_unique.
    auto pair = std::unique_ptr<SerialPair>(new SerialPair(std::move(*socat), err[0]));
    return pair->find_ptys() ? std::move(pair) : nullptr;
  }

  // Either terminal may still be -1 when find_ptys gave up early, hence the checks. The log pipe
  // closes last, so it keeps its reader while socat is being stopped.
  ~SerialPair() {
    if (hold_ >= 0) ::close(hold_);
    if (far_ >= 0) ::close(far_);
    socat_.stop();
    ::close(log_);
  }

  const std::string& port() const { return port_; }

  // Everything that arrives until the line has been quiet for a moment.
  std::string received() {
    std::string out;
    char buf[1024];
    for (;;) {
      pollfd p{far_, POLLIN, 0};
      // A silence of 150 ms ends the collection, so each call takes at least that long after the
      // last byte, unless the read fails.
      if (::poll(&p, 1, 150) <= 0) return out;
      ssize_t n = ::read(far_, buf, sizeof buf);
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  SerialPair(brenvik::test_support::ChildProcess socat, int log) : socat_(std::move(socat)), log_(log) {}

  // socat names its two terminals on its log ("... PTY is /dev/pts/N").
  bool find_ptys() {
    std::string text;
    std::vector<std::string> ptys;
    // Five seconds in all; the short polls let the loop look at the clock while socat is silent.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    const std::regex pty_line("PTY is (/dev/pts/[0-9]+)");
    while (ptys.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{log_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(log_, buf, sizeof buf);
      if (n <= 0) return false;
      text.append(buf, static_cast<std::size_t>(n));
      // The two names may come in separate reads, so the text accumulates and is searched again
      // from its start. Without the clear, the first terminal would be counted twice and pass for
      // a pair.
      ptys.clear();
      for (std::sregex_iterator it(text.begin(), text.end(), pty_line), end; it != end; ++it)
        ptys.push_back((*it)[1]);
    }
    if (ptys.size() < 2) return false;
    port_ = ptys[0];
    // Held open so that socat keeps the pair up while the writer opens and closes its end.
    hold_ = ::open(ptys[0].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // O_NOCTTY keeps the open from making this the controlling terminal of the test process.
    far_ = ::open(ptys[1].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return hold_ >= 0 && far_ >= 0;
  }

  brenvik::test_support::ChildProcess socat_;
  // Read end of the pipe on socat's standard error, owned by this object.
  int log_;
  int hold_ = -1;
  // The end that received() reads; non-blocking, like hold_.
  int far_ = -1;
  std::string port_;
};

// Defaults describe a display of two lines of 20 characters, cleared by 0x0C, with CR LF between
// lines.
Json profile(const std::string& port, int width = 20, int count = 2, Json clear = {0x0C},
             Json line_break = {0x0D, 0x0A}) {
  return {{"port_name", port},      {"baud_rate", 9600},          {"line_width", width}, {"line_count", count},
          {"clear_command", clear}, {"line_break_command", line_break}, {"enabled", true}};
}

brenvik::ipc::CommandTable display_commands() {
  brenvik::ipc::CommandTable table;
  displays::register_display_commands(table);
  return table;
}

// A skip in SetUp keeps the test body from running, so the bodies use `pair` without a null check.
class PoleDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    pair = SerialPair::start();
    if (!pair) GTEST_SKIP() << "socat is not installed (or gave no pseudo-terminal pair): serial tests skipped";
    // The pair's near end stands in for a serial port of the computer.
    displays::set_serial_port_lister([port = pair->port()] { return std::vector<std::string>{port}; });
  }
  // Runs after a skipped SetUp too. Left in place, the lister would go on naming a terminal that
  // is gone once the pair is destroyed.
  void TearDown() override { displays::set_serial_port_lister({}); }
  brenvik::ipc::testing::Answer write(Json prof, Json lines) {
    return app->call(table, "write_pole_display", {{"profile", std::move(prof)}, {"lines", std::move(lines)}});
  }

  // A new pair for each test, so bytes left unread by one never turn up in another.
  std::unique_ptr<SerialPair> pair;
  std::shared_ptr<FakeApp> app = FakeApp::create();
  brenvik::ipc::CommandTable table = display_commands();
};

}  // namespace

// The expected bytes are the clear command, then the fitted lines with the break between them and
// none after the last. At 20 by 2, "Total 1234.5" has 12 characters and gets 8 spaces, the 21
// characters of the second line lose their "!", and the third line is not sent.
TEST_F(PoleDisplay, WritesClearCommandLinesAndBreaksByteForByte) {
  const std::string p = pair->port();
  struct Case {
    const char* why;
    Json profile;
    Json lines;
    std::string bytes;
  };
  // In the last case three control characters go first; "]0;pwned" (8) and "Milk" (4) then fill
  // the width of 12, so "1L" is cut.
  const Case cases[] = {
      {"padded, cut, third line dropped", profile(p), {"Total 1234.5", "Thank you for coming!", "dropped"},
       "\x0c" "Total 1234.5        " "\r\n" "Thank you for coming"},
      {"an accented letter is one character, two bytes", profile(p, 20, 1), {"Caf\xc3\xa9"},
       "\x0c" "Caf\xc3\xa9                "},
      {"no lines", profile(p), Json::array(), "\x0c"},
      {"line count 0", profile(p, 20, 0), {"a", "b"}, "\x0c"},
      {"width 0 still separates the lines", profile(p, 0, 2), {"a", "b"}, "\x0c\r\n"},
      {"empty clear and break commands", profile(p, 3, 2, Json::array(), Json::array()), {"ab", "c"}, "ab c  "},
      // A product name that would retitle a terminal and ring its bell reaches the port as plain text.
      {"control characters are left out before padding", profile(p, 12, 1), {"\x1b]0;pwned\x07Milk\t1L"},
       "\x0c" "]0;pwnedMilk"},
  };
  // Reading until the line is quiet also keeps one case's bytes out of the next.
  for (const auto& c : cases) {
    auto answer = write(c.profile, c.lines);
    EXPECT_TRUE(answer.ok) << c.why << ": " << answer.value;
    EXPECT_EQ(answer.value, nullptr) << c.why;
    EXPECT_EQ(pair->received(), c.bytes) << c.why;
  }
}

// The test command takes no lines from the caller but fits its own two in the same way: the first
// has 11 characters and gets 9 spaces, the second has 7 and gets 13.
TEST_F(PoleDisplay, TestLinesGoToThePortNamedBeforeTheLabel) {
  auto answer = app->call(table, "test_pole_display", {{"profile", profile("  " + pair->port() + " (USB Serial)")}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(pair->received(), "\x0c" "Brenvik POS         " "\r\n" "Test OK             ");
}

// Holds the port lock while four calls pile up, then checks which of them wrote: "one" and "two"
// are overtaken by "three" and write nothing, while the test command writes regardless.
TEST_F(PoleDisplay, NewestOfABurstWinsAndTestsAreNeverSkipped) {
  // The responders may run on other threads, so the list is filled under the mutex and the
  // condition variable wakes the waiting test.
  struct Answers {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Json> values;
  } answers;
  // Returns without waiting for the answer, unlike app->call; no write could finish while this
  // test holds the port lock.
  auto dispatch = [&](const std::string& command, Json args) {
    brenvik::ipc::Invoke inv;
    inv.command = command;
    inv.args = std::move(args);
    inv.app = app;
    inv.respond = brenvik::ipc::Responder([&answers](bool ok, Json value) {
      std::lock_guard lock(answers.mutex);
      // A rejection is stored as text, so it fails the comparison with null below and shows its
      // reason.
      answers.values.push_back(ok ? value : Json("rejected: " + value.dump()));
      answers.cv.notify_all();
    });
    ASSERT_TRUE(table.dispatch(std::move(inv)));
  };
  // Five characters and one line: "three" fits exactly and the test text is cut to "Brenv".
  const Json prof = profile(pair->port(), 5, 1);
  // Each write is numbered when its task starts; waiting for the number fixes the order of the calls.
  auto write_and_wait = [&](const char* line) {
    // Read before the dispatch; otherwise a task that starts quickly could raise the number first
    // and the loop would never end.
    const auto before = displays::POLE_DISPLAY_WRITE_SEQ.load();
    dispatch("write_pole_display", {{"profile", prof}, {"lines", {line}}});
    while (displays::POLE_DISPLAY_WRITE_SEQ.load() == before) std::this_thread::yield();
  };
  {
    // A slow display: the port stays busy until every call has been made.
    std::unique_lock busy(displays::POLE_DISPLAY_PORT_LOCK);
    write_and_wait("one");
    dispatch("test_pole_display", {{"profile", prof}});
    write_and_wait("two");
    write_and_wait("three");
  }
  // The port lock was released with the scope above, so the waiting tasks can now finish.
  std::unique_lock lock(answers.mutex);
  ASSERT_TRUE(answers.cv.wait_for(lock, 10s, [&] { return answers.values.size() == 4; }));
  // An overtaken write answers null, just as one that reached the port.
  for (const auto& v : answers.values) EXPECT_EQ(v, nullptr);
  const std::string got = pair->received();
  const std::string three = "\x0c" "three", test = "\x0c" "Brenv";
  // The test call was not waited for, so it may get the port before or after the newest write;
  // both orders are right.
  EXPECT_TRUE(got == three + test || got == test + three) << got;
}

// The answer names the port as cut from its label ("ttyNOPE9"), while the warning repeats the
// profile's text, leading spaces and label included.
TEST(PoleDisplayPort, UnopenablePortGivesTheSystemText) {
  LogCapture log;
  auto app = FakeApp::create();
  auto table = display_commands();
  struct Case {
    std::string port_name;
    std::string error;
  };
  const Case cases[] = {
      {"/dev/ttyNOPE9", "Cannot open /dev/ttyNOPE9: No such file or directory"},
      {"  ttyNOPE9 (USB Serial Device)", "Cannot open ttyNOPE9: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto answer = app->call(table, "write_pole_display", {{"profile", profile(c.port_name)}, {"lines", {"x"}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.error);
    EXPECT_TRUE(log.has_warn("app_lib::commands::pole_display",
                             "pole display: write to " + c.port_name + " failed: " + c.error))
        << log.text();
  }
  auto answer = app->call(table, "test_pole_display", {{"profile", profile("/dev/ttyNOPE9")}});
  EXPECT_EQ(answer.value, cases[0].error);
  EXPECT_TRUE(log.has_warn("app_lib::commands::pole_display",
                           "pole display: test on /dev/ttyNOPE9 at 9600 baud failed: " + cases[0].error));
}

// The port's name comes from the page: only the computer's serial ports are opened, never another
// terminal the user owns (its settings and screen would take the display's bytes), nor a file.
TEST(PoleDisplayPort, OnlyTheComputersSerialPortsAreOpened) {
  // A terminal that exists as long as its master is open. grantpt and unlockpt must come before
  // its other side can be opened.
  struct Pty {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    Pty() {
      ::grantpt(master);
      ::unlockpt(master);
    }
    ~Pty() { ::close(master); }
    // ptsname may return the same static buffer each time, so the copy keeps the two terminals'
    // names apart.
    std::string path() const { return ::ptsname(master); }
  } other_terminal, serial;
  // Checked before the first path(): ptsname returns null for an invalid master, and a string
  // cannot be built from that.
  ASSERT_GE(other_terminal.master, 0);
  ASSERT_GE(serial.master, 0);
  const auto dir = std::filesystem::temp_directory_path() / ("pole-ports-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(other_terminal.path(), dir / "to-terminal");
  std::filesystem::create_symlink(serial.path(), dir / "to-serial");
  std::ofstream(dir / "file") << "x";
  const std::string refused = ": not a serial port (only the computer's serial ports are opened)";
  struct Case {
    std::string port;
    std::string answer;  // empty: written
  };
  // The first seven cases must answer the same with and without a lister. A device that does not
  // exist gets the system's text, not the refusal; a link is judged by the terminal it leads to.
  auto cases_with = [&](bool seam) {
    std::vector<Case> cases = {
        {other_terminal.path(), other_terminal.path() + refused},
        {(dir / "to-terminal").string(), (dir / "to-terminal").string() + refused},
        {"/dev/tty", "/dev/tty" + refused},
        {"/dev/null", "/dev/null" + refused},
        {(dir / "file").string(), (dir / "file").string() + refused},
        {"../etc/hostname", "../etc/hostname" + refused},
        {"/dev/ttyNOPE9", "/dev/ttyNOPE9: No such file or directory"},
    };
    if (seam) {
      cases.push_back({serial.path(), ""});
      cases.push_back({(dir / "to-serial").string(), ""});
      // Listed, so let through to the open, which the system answers.
      cases.push_back({"ttyUSB7", "ttyUSB7: No such file or directory"});
    }
    return cases;
  };
  auto app = FakeApp::create();
  auto table = display_commands();
  // The round without a lister comes first, because the one set in the second round stays until it
  // is cleared after the loop.
  for (bool seam : {false, true}) {
    if (seam)
      displays::set_serial_port_lister([&] { return std::vector<std::string>{serial.path(), "/dev/ttyUSB7"}; });
    for (const auto& c : cases_with(seam)) {
      auto answer = app->call(table, "write_pole_display", {{"profile", profile(c.port)}, {"lines", {"x"}}});
      EXPECT_EQ(answer.ok, c.answer.empty()) << c.port << ": " << answer.value;
      if (!c.answer.empty()) {
        EXPECT_EQ(answer.value, "Cannot open " + c.answer);
      }
    }
  }
  // Must happen before the test returns, since the lister holds a reference to the local `serial`.
  displays::set_serial_port_lister({});
  std::filesystem::remove_all(dir);
}

// Each error names the argument, the command and the reason; the unchanged write number shows that
// no write was started.
TEST(PoleDisplayPort, BadArgumentsAreRefusedBeforeAnythingRuns) {
  auto app = FakeApp::create();
  auto table = display_commands();
  Json bad_byte = profile("/dev/ttyNOPE9", 20, 2, {0x1B, 256});
  Json no_lines = Json::object();
  const auto before = displays::POLE_DISPLAY_WRITE_SEQ.load();
  auto answer = app->call(table, "write_pole_display", {{"profile", bad_byte}, {"lines", {"x"}}});
  EXPECT_EQ(answer.value,
            "invalid args `profile` for command `write_pole_display`: field `clear_command`: invalid value 256, "
            "expected a byte (0-255)");
  answer = app->call(table, "write_pole_display", {{"profile", profile("/dev/ttyNOPE9")}});
  EXPECT_EQ(answer.value, "invalid args `lines` for command `write_pole_display`: missing required key");
  answer = app->call(table, "test_pole_display", Json::object());
  EXPECT_EQ(answer.value, "invalid args `profile` for command `test_pole_display`: missing required key");
  EXPECT_EQ(displays::POLE_DISPLAY_WRITE_SEQ.load(), before);
}

// A task that throws must still answer, with the exception's text behind a fixed prefix. If the
// callback never came, the get() below would block for good.
TEST(PoleDisplayPort, AFailedTaskIsReportedAsSuch) {
  brenvik::rt::Runtime runtime(brenvik::rt::Runtime::Options{.workers = 1, .blocking_threads = 1});
  std::promise<std::optional<std::string>> result;
  displays::spawn_pole_display_write(
      runtime, []() -> std::optional<std::string> { throw std::runtime_error("out of memory"); },
      [&](std::optional<std::string> r) { result.set_value(std::move(r)); });
  EXPECT_EQ(result.get_future().get(), "Display task failed: out of memory");
}
