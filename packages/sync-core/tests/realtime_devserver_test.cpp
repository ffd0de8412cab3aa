// The realtime task against the backend double's websocket, with shortened durations.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "brenvik/logging/log.h"

#include "brenvik/runtime/runtime.h"
#include "brenvik/sync_core/http.h"
#include "brenvik/sync_core/manager.h"
#include "brenvik/sync_core/realtime.h"
#include "brenvik/sync_core/status_hub.h"
#include "brenvik/test_support/child_process.h"
#include "devserver.h"

namespace brenvik::sync {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Recorder : SyncEventSink, RealtimeInbox {
  mutable std::mutex mutex;
  std::vector<std::vector<std::string>> batches;
  std::vector<std::vector<SyncEvent>> ingests;
  std::vector<bool> live;  // every published live value, in order
  int catch_ups = 0;
  int auth_needed = 0;
  bool inbox_closed = false;

  void on_status(const SyncStatus& s) override {
    std::lock_guard lock(mutex);
    if (live.empty() || live.back() != s.live) live.push_back(s.live);
  }
  void on_changed(const std::string&, const std::vector<std::string>&) override {}
  void on_auth_needed() override {
    std::lock_guard lock(mutex);
    ++auth_needed;
  }
  void on_realtime(const std::string&, const std::vector<std::string>& messages) override {
    std::lock_guard lock(mutex);
    batches.push_back(messages);
  }
  void ingest(std::vector<SyncEvent> events) override {
    std::lock_guard lock(mutex);
    ingests.push_back(std::move(events));
  }
  void catch_up() override {
    std::lock_guard lock(mutex);
    ++catch_ups;
  }
  bool closed() const override {
    std::lock_guard lock(mutex);
    return inbox_closed;
  }

  template <class F>
  bool wait_for(F pred, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(mutex);
        if (pred()) return true;
      }
      std::this_thread::sleep_for(2ms);
    }
    std::lock_guard lock(mutex);
    return pred();
  }
};

class RealtimeAgainstDouble : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new std::optional<DevServer>(
        DevServer::start(BRENVIK_SOURCE_DIR, {"--lsn-start", "0/1000", "--ping-interval-ms", "0"}));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!*server_) GTEST_SKIP() << "the backend double is not built (scripts/setup builds it)";
    control("POST", "/reset", json::object());
    control("DELETE", "/faults", {});
    control("DELETE", "/requests", {});
    shop = control("GET", "/seed", {})["shops"][0]["id"];
    token = control("POST", "/dev-sign-in", json::object())["access_token"];
    clock->set_now_ms(1'700'000'000'200);  // no jitter: every wait is exactly its base
    engine->credentials = new_credentials();
    engine->clock = clock;
    engine->credentials->swap(AccessToken{token, 0});
    hub = StatusHub::create(rec, shop, clock);
  }
  void TearDown() override {
    stop_sender.reset();
    if (started) {
      EXPECT_TRUE(ended_latch());
    }
  }

  json control(const std::string& method, const std::string& path, const json& body) {
    HttpRequest req{method, (*server_)->url() + "/__control" + path, {{"Content-Type", "application/json"}},
                    method == "POST" ? body.dump() : ""};
    auto answer = control_client.send(req).body;
    return answer.empty() ? json() : json::parse(answer);
  }

  void start(RealtimeTiming timing) {
    stop_sender.emplace(StopSender::create());
    auto stop = stop_sender->subscribe();
    RealtimeOptions options{timing, [this] {
                              std::lock_guard lock(end_mutex);
                              ended = true;
                              end_cv.notify_all();
                            }};
    probe = spawn_realtime(runtime, engine, realtime_url((*server_)->url()), shop, hub, rec, rec, stop, options);
    started = true;
  }
  bool ended_latch(std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(end_mutex);
    return end_cv.wait_for(lock, limit, [this] { return ended; });
  }

  // The websocket upgrade requests (attempts) and subscribe messages the double has seen.
  std::vector<json> log_of(const std::string& method) {
    std::vector<json> out;
    auto log = control("GET", "/requests", {});
    for (auto& e : log["requests"])
      if (e["route"] == "realtime" && e["method"] == method) out.push_back(e);
    return out;
  }
  bool live_now() { return hub->snapshot().live; }
  // Polls the double until `n` upgrade requests have reached it.
  bool wait_for_attempts(std::size_t n, std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (log_of("GET").size() < n) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // The double's stamp of a logged request, in milliseconds of the day.
  static long at_ms(const json& entry) {
    std::string at = entry["at"];  // 2026-12-13T08:56:24.852Z
    return ((std::stol(at.substr(11, 2)) * 60 + std::stol(at.substr(14, 2))) * 60 + std::stol(at.substr(17, 2))) * 1000 +
           std::stol(at.substr(20, 3));
  }
  // Milliseconds from one logged request to a later one, also when midnight falls between them.
  static long ms_between(const json& earlier, const json& later) {
    constexpr long kDay = 24L * 60 * 60 * 1000;
    return ((at_ms(later) - at_ms(earlier)) % kDay + kDay) % kDay;
  }

  static std::optional<DevServer>* server_;
  HttpClient control_client;
  rt::Runtime runtime;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<SyncContext> engine = std::make_shared<SyncContext>();
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  std::shared_ptr<StatusHub> hub;
  std::shared_ptr<ProbeSignal> probe;
  std::optional<StopSender> stop_sender;
  std::string shop, token;
  bool started = false;
  std::mutex end_mutex;
  std::condition_variable end_cv;
  bool ended = false;
};
std::optional<DevServer>* RealtimeAgainstDouble::server_ = nullptr;

RealtimeTiming fast() {
  RealtimeTiming t;
  t.connect_limit = 2s;
  t.backoff_unit = 40ms;
  t.backoff_cap = 400ms;
  t.backoff_floor = 10ms;
  return t;
}

TEST_F(RealtimeAgainstDouble, ReadyGoesLiveAndServerChangesArriveAsIngest) {
  start(fast());
  ASSERT_TRUE(rec->wait_for([&] { return rec->catch_ups == 1 && !rec->batches.empty(); }));
  EXPECT_TRUE(live_now());
  EXPECT_NE(rec->batches[0][0].find("\"ready\""), std::string::npos);
  auto subscribes = log_of("WS");
  ASSERT_EQ(subscribes.size(), 1u);
  EXPECT_EQ(subscribes[0]["body"], json::parse(R"({"last_lsn":"","shop_id":")" + shop + R"(","tables":[],"type":"subscribe"})"));
  // The token travels only in the query, and the double shows it redacted.
  EXPECT_EQ(log_of("GET")[0]["query"]["token"], "<redacted>");

  auto answer = control("POST", "/changes", {{"shop_id", shop}, {"changes", {{{"table", "item_categories"}, {"row", {{"id", "rt-1"}, {"shop_id", shop}, {"name", "Fresh"}}}}}}});
  ASSERT_TRUE(answer.contains("lsn")) << answer.dump();
  ASSERT_TRUE(rec->wait_for([&] { return !rec->ingests.empty(); }));
  EXPECT_EQ(rec->ingests[0][0].table, "item_categories");
  EXPECT_EQ(rec->ingests[0][0].row->at("id"), "rt-1");
}

TEST_F(RealtimeAgainstDouble, BurstsAreBatchedAtTwoHundredFrames) {
  // A window a loaded machine cannot outlast between two frames of one burst: the batches end at
  // 200 frames and at the burst's end, nowhere else.
  auto timing = fast();
  timing.batch_window = 1000ms;
  start(timing);
  ASSERT_TRUE(rec->wait_for([&] { return rec->batches.size() == 1; }));
  json frames = json::array();
  for (int i = 0; i < 250; ++i) frames.push_back(R"({"type":"note","n":)" + std::to_string(i) + "}");
  control("POST", "/realtime/send", {{"frames", frames}});
  ASSERT_TRUE(rec->wait_for([&] {
    std::size_t n = 0;
    for (std::size_t i = 1; i < rec->batches.size(); ++i) n += rec->batches[i].size();
    return n == 250;
  }));
  std::lock_guard lock(rec->mutex);
  ASSERT_EQ(rec->batches.size(), 3u);
  EXPECT_EQ(rec->batches[1].size(), 200u);
  EXPECT_EQ(rec->batches[2].size(), 50u);
  EXPECT_EQ(rec->batches[2].back(), R"({"type":"note","n":249})");
  EXPECT_TRUE(rec->ingests.empty());
}

TEST_F(RealtimeAgainstDouble, AFrameTooDeepIsSkippedAndTheNextStillApplies) {
  start(fast());
  ASSERT_TRUE(rec->wait_for([&] { return rec->batches.size() == 1; }));
  const std::string deep =
      R"({"type":"event","event":{"event":"UPDATE","table":"t","row":{"v":)" + std::string(60000, '[') + "}}}";
  const std::string good = R"({"type":"event","event":{"event":"UPDATE","table":"t","row":{"id":"after"},"lsn":"0/2"}})";
  control("POST", "/realtime/send", {{"frames", {deep, good}}});
  ASSERT_TRUE(rec->wait_for([&] { return !rec->ingests.empty(); }));
  std::lock_guard lock(rec->mutex);
  ASSERT_EQ(rec->ingests[0].size(), 1u);
  EXPECT_EQ(rec->ingests[0][0].row->at("id"), "after");
  EXPECT_FALSE(ended);
}

TEST_F(RealtimeAgainstDouble, PingsKeepABatchOpenWithoutJoiningIt) {
  // The pings are 200 ms apart and span 3.6 s, longer than the 3 s window: only the pings can keep
  // the batch open that long. A busy machine holds a ping back now and then; the window leaves it
  // most of 3 s for that (at 1 s, a machine running tests on two cores beside another build closed
  // the batch once).
  auto timing = fast();
  timing.batch_window = 3000ms;
  start(timing);
  ASSERT_TRUE(rec->wait_for([&] { return rec->batches.size() == 1; }));
  control("POST", "/realtime/send", {{"frames", {R"({"type":"note","n":1})"}}});
  for (int i = 0; i < 18; ++i) {
    std::this_thread::sleep_for(200ms);
    control("POST", "/realtime/ping", json::object());
  }
  control("POST", "/realtime/send", {{"frames", {R"({"type":"note","n":2})"}}});
  ASSERT_TRUE(rec->wait_for([&] { return rec->batches.size() == 2; }, 15s));
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(rec->mutex);
  ASSERT_EQ(rec->batches.size(), 2u);
  EXPECT_EQ(rec->batches[1], (std::vector<std::string>{R"({"type":"note","n":1})", R"({"type":"note","n":2})"}));
}

TEST_F(RealtimeAgainstDouble, DroppedSocketGoesOfflineAndResubscribesFromTheLastPosition) {
  start(fast());
  ASSERT_TRUE(rec->wait_for([&] { return rec->catch_ups == 1; }));
  auto head = control("GET", "/seed", {})["current_lsn"];
  control("POST", "/realtime/drop", {{"mode", "terminate"}});
  ASSERT_TRUE(rec->wait_for([&] { return rec->catch_ups == 2; }));
  {
    std::lock_guard lock(rec->mutex);
    EXPECT_EQ(rec->live, (std::vector<bool>{true, false, true}));
  }
  auto subscribes = log_of("WS");
  ASSERT_EQ(subscribes.size(), 2u);
  EXPECT_EQ(subscribes[1]["body"]["last_lsn"], head);
}

TEST_F(RealtimeAgainstDouble, FailedAttemptsArePacedByTheBackoff) {
  control("POST", "/faults", {{"route", "realtime"}, {"kind", "fail"}, {"status", 503}, {"times", 4}});
  auto t0 = std::chrono::steady_clock::now();
  start(fast());
  ASSERT_TRUE(rec->wait_for([&] { return rec->catch_ups == 1; }, 15s));
  auto elapsed = std::chrono::steady_clock::now() - t0;
  // Four refusals wait 40, 80, 160 and 320 ms before the fifth attempt succeeds: each gap between
  // the double's stamps of two attempts is at least its wait. Load only lengthens the gaps, so the
  // whole run is bounded loosely, against waits of whole seconds.
  auto attempts = log_of("GET");
  ASSERT_EQ(attempts.size(), 5u);
  const long waits[] = {40, 80, 160, 320};
  for (int i = 0; i < 4; ++i) EXPECT_GE(ms_between(attempts[i], attempts[i + 1]), waits[i]) << "after attempt " << i + 1;
  EXPECT_LT(elapsed, 10s);
  EXPECT_EQ(rec->auth_needed, 0);  // a 503 leaves the token alone
}

TEST_F(RealtimeAgainstDouble, UpgradeRefusedWith401DropsTheTokenAndAsksForANewOne) {
  control("POST", "/revoke-token", {{"token", token}});
  auto timing = fast();
  timing.token_wait = 50ms;
  start(timing);
  ASSERT_TRUE(rec->wait_for([&] { return rec->auth_needed >= 1; }));
  EXPECT_FALSE(engine->credentials->fresh_token(clock->now_ms()));
  // A new token from the pages brings the connection up.
  auto fresh = control("POST", "/dev-sign-in", json::object())["access_token"].get<std::string>();
  engine->credentials->swap(AccessToken{fresh, 0});
  ASSERT_TRUE(rec->wait_for([&] { return rec->catch_ups == 1; }));
  EXPECT_TRUE(live_now());
}

TEST_F(RealtimeAgainstDouble, SilentServerIsLeftAfterTheWatchdogAndAPongRearmsIt) {
  control("POST", "/faults", {{"route", "realtime"}, {"kind", "silent"}, {"times", 2}});
  // The probe deadline is the time the double's pong has to come back in: a loaded machine can hold
  // it up for most of a second, and a pong later than the deadline leaves the connection early. Two
  // seconds leave it room and still tell the deadline from the watchdog twice as long.
  auto timing = fast();
  timing.watchdog = 4000ms;
  timing.probe_deadline = 2000ms;
  start(timing);
  // The first silent connection is left by the watchdog; the second gets a probe at once.
  ASSERT_TRUE(wait_for_attempts(2));
  probe->notify();
  ASSERT_TRUE(rec->wait_for([&] { return rec->catch_ups == 1; }, 15s));
  auto attempts = log_of("GET");
  ASSERT_EQ(attempts.size(), 3u);
  auto gap = [&](int i) { return ms_between(attempts[i], attempts[i + 1]); };
  // The watchdog, then "closed before ready" waits 40 ms.
  EXPECT_GE(gap(0), 4000 + 40);
  // The probe's ping is answered (the double pongs even when silent), and the pong re-arms the full
  // watchdog instead of the probe deadline; then the second failure waits 80 ms.
  EXPECT_GE(gap(1), 4000 + 80);
}

TEST_F(RealtimeAgainstDouble, ProbeDuringBackoffReconnectsAtOnce) {
  control("POST", "/faults", {{"route", "realtime"}, {"kind", "fail"}, {"status", 500}, {"times", 6}});
  auto timing = fast();
  timing.backoff_unit = 30s;
  timing.backoff_cap = 60s;
  start(timing);
  ASSERT_TRUE(wait_for_attempts(1));
  ASSERT_EQ(log_of("GET").size(), 1u);
  probe->notify();
  // Well before the 30 s back-off would end.
  EXPECT_TRUE(wait_for_attempts(2));
  EXPECT_EQ(log_of("GET").size(), 2u);
}

TEST_F(RealtimeAgainstDouble, StopClosesTheSocketAndEndsOffline) {
  start(fast());
  ASSERT_TRUE(rec->wait_for([&] { return rec->catch_ups == 1; }));
  stop_sender.reset();
  ASSERT_TRUE(ended_latch());
  EXPECT_FALSE(live_now());
  for (int i = 0; i < 400 && !control("GET", "/realtime", {})["connections"].empty(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(control("GET", "/realtime", {})["connections"].empty()) << control("GET", "/realtime", {}).dump();
}

TEST_F(RealtimeAgainstDouble, ClosedInboxEndsTheTaskInsteadOfReconnecting) {
  start(fast());
  ASSERT_TRUE(rec->wait_for([&] { return rec->catch_ups == 1; }));
  {
    std::lock_guard lock(rec->mutex);
    rec->inbox_closed = true;
  }
  control("POST", "/realtime/drop", {{"mode", "close"}});
  ASSERT_TRUE(ended_latch());
  EXPECT_EQ(log_of("GET").size(), 1u);
}

// A TLS server whose certificate no system authority signed: the socket must not open.
TEST(RealtimeTls, CertificateIsCheckedAgainstTheSystemStore) {
  auto dir = std::filesystem::temp_directory_path() / ("realtime-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                          (dir / "k.pem").string() + "' -out '" + (dir / "c.pem").string() + "' >/dev/null 2>&1";
  if (std::system(make_cert.c_str()) != 0) GTEST_SKIP() << "no openssl command";
  int probe_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(probe_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(probe_fd, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(probe_fd);
  brenvik::test_support::ChildProcess::Options quiet;
  quiet.stdout_fd = quiet.stderr_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  auto server = brenvik::test_support::ChildProcess::spawn(
      {"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
       (dir / "c.pem").string(), "-key", (dir / "k.pem").string()},
      quiet);
  ::close(quiet.stdout_fd);
  ASSERT_TRUE(server);
  auto listening = [&] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  };
  for (int i = 0; i < 500 && !listening(); ++i) std::this_thread::sleep_for(10ms);

  log::init_file_output(dir, "tls.log");
  rt::Runtime runtime;
  auto clock = std::make_shared<ManualClock>();
  auto engine = std::make_shared<SyncContext>();
  engine->credentials = new_credentials();
  engine->clock = clock;
  engine->credentials->swap(AccessToken{"secret-token", 0});
  auto rec = std::make_shared<Recorder>();
  auto hub = StatusHub::create(rec, "s1", clock);
  auto stop = StopSender::create();
  RealtimeOptions options;
  options.timing = fast();
  options.timing.backoff_unit = 5s;
  spawn_realtime(runtime, engine, "wss://127.0.0.1:" + std::to_string(port) + "/v1/realtime/ws", "s1", hub, rec, rec,
                 stop.subscribe(), options);
  auto log_text = [&] {
    std::ifstream in(dir / "tls.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  for (int i = 0; i < 500 && log_text().find("realtime connect failed") == std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  auto text = log_text();
  EXPECT_NE(text.find("sync[s1]: realtime connect failed: certificate verify failed"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret-token"), std::string::npos);
  EXPECT_TRUE(rec->batches.empty());
  stop.stop();
  runtime.shutdown();
  log::close_file_output();
  server->stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brenvik::sync
