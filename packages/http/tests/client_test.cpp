// The client against scripted loopback peers: shared connections, transfers side by side on its one
// thread, the policy on every hop, the limits and streaming.
#include "brenvik/http/client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "script_server.h"

namespace brenvik::http {
namespace {

using namespace std::chrono_literals;
using testing::keep_alive_reply;
using testing::ScriptServer;
using testing::send_text;

Request get(std::string url) {
  Request r;
  r.url = std::move(url);
  return r;
}

// For "GET /n1 HTTP/1.1" the spaces are at 3 and 7, so this takes 7 - 3 - 1 = 3 characters from
// position 4: "/n1".
std::string path_of(const std::string& head) { return head.substr(head.find(' ') + 1, head.find(" HTTP/") - head.find(' ') - 1); }

TEST(Client, RequestsShareConnectionsAcrossCallsAndThreads) {
  ScriptServer server([](int fd, const std::string& head) {
    return send_text(fd, keep_alive_reply(200, "answer to " + path_of(head)));
  });
  Client client;
  for (int i = 0; i < 4; ++i) {
    auto r = client.perform(get(server.base() + "/n" + std::to_string(i)), {});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, "answer to /n" + std::to_string(i));
  }
  // Each `perform` returns only after its transfer has left the multi handle, so the next one
  // finds the connection idle and reuses it.
  EXPECT_EQ(server.connections(), 1);

  // A POST carries its body; the connection is still the same one.
  Request post = get(server.base() + "/p");
  post.method = "POST";
  post.body = R"({"a":1})";
  post.headers = {{"Content-Type", "application/json"}};
  auto posted = client.perform(post, {});
  EXPECT_EQ(posted.status, 200u);
  // The newest request is the POST, since the calls run one after another.
  EXPECT_NE(server.requests().back().find("POST /p HTTP/1.1"), std::string::npos);
  EXPECT_EQ(server.connections(), 1);
}

TEST(Client, ManyTransfersRunSideBySideOnItsOneThread) {
  // Every answer waits until all requests have arrived: only transfers in flight together can end.
  constexpr int kTransfers = 8;
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  ScriptServer server([&](int fd, const std::string&) {
    std::unique_lock lock(mutex);
    ++arrived;
    cv.notify_all();
    cv.wait_for(lock, 20s, [&] { return arrived >= kTransfers; });
    // Released before sending, so handlers woken together do not wait for one another's writes.
    lock.unlock();
    send_text(fd, keep_alive_reply(200, "ok"));
    return false;
  });
  Client client;
  std::vector<std::future<Response>> answers;
  for (int i = 0; i < kTransfers / 2; ++i) {
    // Shared so that the promise outlives this loop round: the callback sets it later, on the
    // client's thread.
    auto promise = std::make_shared<std::promise<Response>>();
    answers.push_back(promise->get_future());
    client.start(get(server.base() + "/a"), {}, {}, [promise](Response r) { promise->set_value(std::move(r)); });
  }
  // perform from several threads at once beside them.
  for (int i = 0; i < kTransfers / 2; ++i)
    answers.push_back(std::async(std::launch::async, [&] { return client.perform(get(server.base() + "/b"), {}); }));
  // The futures from `start` and from the async calls are read alike; each `get` blocks until its
  // own transfer has ended.
  for (auto& a : answers) {
    auto r = a.get();
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, "ok");
  }
}

TEST(Client, RedirectsFollowThePolicyOnEveryHop) {
  // A second server listening beside the first has a different address, which makes it another
  // origin.
  ScriptServer other([](int fd, const std::string&) { return send_text(fd, keep_alive_reply(200, "other")); });
  const std::string other_base = other.base();
  ScriptServer server([&](int fd, const std::string& head) {
    const std::string path = path_of(head);
    if (path == "/final") return send_text(fd, keep_alive_reply(200, "final"));
    // Carries a body of its own, so that the cases can tell a dropped redirect body from a
    // delivered one.
    if (path == "/to-final") return send_text(fd, keep_alive_reply(302, "moved body", "Location: /final\r\n"));
    // Resolves to an absolute file address, which `hop_done` refuses because the policy does not
    // list that scheme.
    if (path == "/to-file") return send_text(fd, keep_alive_reply(302, "", "Location: file:///etc/passwd\r\n"));
    if (path == "/to-other") return send_text(fd, keep_alive_reply(307, "", "Location: " + other_base + "/o\r\n"));
    if (path == "/loop") return send_text(fd, keep_alive_reply(302, "", "Location: /loop\r\n"));
    if (path == "/see-other") return send_text(fd, keep_alive_reply(303, "", "Location: /final\r\n"));
    return send_text(fd, keep_alive_reply(404, ""));
  });
  Policy follow;
  follow.max_redirects = 3;
  Policy same_origin = follow;
  same_origin.same_origin_redirects = true;
  // Refuses this server's plain http addresses before anything is sent.
  Policy https_only = follow;
  https_only.schemes = {"https"};
  const struct {
    const char* name;
    std::string path;
    Policy policy;
    Failure failure;
    // The status of the last answer received: a refused redirect keeps its 302 or 307, while a
    // request refused in `open` never had an answer and stays at 0.
    unsigned status;
    std::string text;  // body, or the error text
  } cases[] = {
      {"followed, the redirect's own body dropped", "/to-final", follow, Failure::none, 200, "final"},
      {"not followed", "/to-final", Policy{}, Failure::none, 302, "moved body"},
      {"to another scheme", "/to-file", follow, Failure::refused, 302, "redirect to an address that is not http or https"},
      {"to another origin", "/to-other", follow, Failure::none, 200, "other"},
      {"to another origin, same origin only", "/to-other", same_origin, Failure::refused, 307, "redirect to another origin"},
      {"endless", "/loop", follow, Failure::refused, 302, "too many redirects"},
      {"first request not allowed", "/final", https_only, Failure::refused, 0, "Protocol \"http\" is not allowed"},
  };
  Client client;
  for (const auto& c : cases) {
    auto r = client.perform(get(server.base() + c.path), c.policy);
    EXPECT_EQ(r.failure, c.failure) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    // A successful case compares the body, a failed one the error text.
    EXPECT_EQ(c.failure == Failure::none ? r.body : r.error, c.text) << c.name;
  }
  for (const char* url : {"file:///etc/passwd", "gopher://127.0.0.1/x"}) {
    auto r = client.perform(get(url), follow);
    EXPECT_EQ(r.failure, Failure::refused) << url;
    // Searching backwards from position 0 makes this a prefix test. The scheme is judged before
    // the host, so the file address, which has no host, gives this message too.
    EXPECT_EQ(r.error.rfind("Protocol \"", 0), 0u) << r.error;
  }
  // The endless redirect accounts for four requests: the first one and the three hops that
  // `max_redirects` allows. The fourth answer is then refused.
  EXPECT_EQ(server.requests().size(), 10u);  // 2 + 1 + 1 + 1 + 1 + 4: the refused first request sent nothing

  // A POST answered with 303 goes on as a GET.
  Request post = get(server.base() + "/see-other");
  post.method = "POST";
  post.body = "x";
  auto r = client.perform(post, follow);
  EXPECT_EQ(r.body, "final");
  // The last request this server saw is the second hop, so its method shows what the POST turned
  // into.
  EXPECT_NE(server.requests().back().find("GET /final"), std::string::npos);
}

TEST(Client, TheTokenGoesOnlyWhereThePolicyAllows) {
  ScriptServer other([](int fd, const std::string&) { return send_text(fd, keep_alive_reply(200, "other")); });
  const std::string other_base = other.base();
  ScriptServer server([&](int fd, const std::string& head) {
    if (path_of(head) == "/away") return send_text(fd, keep_alive_reply(302, "", "Location: " + other_base + "/o\r\n"));
    if (path_of(head) == "/here") return send_text(fd, keep_alive_reply(302, "", "Location: /end\r\n"));
    return send_text(fd, keep_alive_reply(200, "end"));
  });
  Policy follow;
  // One more than the single hop each path needs, so the limit plays no part here.
  follow.max_redirects = 2;
  Client client;
  auto with_token = [](std::string url) {
    Request r = get(std::move(url));
    r.bearer_token = "tok";
    return r;
  };
  // Includes the line end, so a longer token would not match, and it is case-sensitive, so the
  // handwritten lower-case header below does not match either.
  auto bearer = [](const std::string& head) { return head.find("Authorization: Bearer tok\r\n") != std::string::npos; };

  ASSERT_TRUE(client.perform(with_token(server.base() + "/here"), follow).ok());
  ASSERT_TRUE(client.perform(with_token(server.base() + "/away"), follow).ok());
  // Here the caller wrote the header and `bearer_token` is unset, so only the removal from the
  // header list can keep it from the other origin.
  Request written = get(server.base() + "/away");
  written.headers = {{"authorization", "Bearer tok"}};
  ASSERT_TRUE(client.perform(written, follow).ok());
  auto heads = server.requests();
  // In order: /here, /end, /away with the token, /away with the handwritten header.
  ASSERT_EQ(heads.size(), 4u);
  // The fourth head is left out because its header name is in lower case, which `bearer` does not
  // match.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bearer(heads[i])) << heads[i];  // the same origin keeps the token
  ASSERT_EQ(other.requests().size(), 2u);
  // Without its first letter the name matches both spellings, "Authorization" and "authorization".
  for (const auto& h : other.requests()) EXPECT_EQ(h.find("uthorization"), std::string::npos) << h;

  // Plain http to a host that is not this machine as written: refused before any lookup or send.
  for (const char* url : {"http://127.0.0.300:1/x", "http://127.1:1/x", "http://shop.invalid/x"}) {
    auto r = client.perform(with_token(url), follow);
    EXPECT_EQ(r.failure, Failure::refused) << url;
    EXPECT_EQ(r.error, "an access token is sent only over https or to this machine") << url;
  }
}

TEST(Client, BodyLimitsDeclaredOrCountedAndStalls) {
  ScriptServer server([](int fd, const std::string& head) {
    const std::string path = path_of(head);
    // One byte over the limit and announced in the head, so the transfer ends in `head_ended`
    // before any body is taken.
    if (path == "/declared") return send_text(fd, keep_alive_reply(200, std::string(11, 'x')));
    if (path == "/exact") return send_text(fd, keep_alive_reply(200, std::string(10, 'x')));
    if (path == "/counted") {
      // Sends no Content-Length, so the connection's end marks the end of the body and only the
      // running count in `on_body` can notice the 11th byte.
      send_text(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(11, 'x'));
      return false;
    }
    if (path == "/stall-head") {
      // Longer than the 500 ms total, so the client gives up first, with no head received.
      std::this_thread::sleep_for(3s);
      return false;
    }
    // The head, a little body, then nothing.
    send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    // Outlasts both the 1 s idle limit and the 500 ms total, so either of them ends the transfer
    // while 97 of the 100 bytes are missing.
    std::this_thread::sleep_for(3s);
    return false;
  });
  Policy limited;
  limited.max_body_bytes = 10;
  Policy idle;
  idle.limits.idle = 1s;
  Policy total;
  total.limits.total = 500ms;
  const struct {
    std::string path;
    Policy policy;
    // The same total limit gives `body` for /stall-body, whose head had arrived, and `transport`
    // for /stall-head, where none had.
    Failure failure;
  } cases[] = {
      {"/exact", limited, Failure::none},
      {"/declared", limited, Failure::too_large},
      {"/counted", limited, Failure::too_large},
      {"/stall-body", idle, Failure::body},
      {"/stall-body", total, Failure::body},
      {"/stall-head", total, Failure::transport},
  };
  Client client;
  for (const auto& c : cases) {
    auto r = client.perform(get(server.base() + c.path), c.policy);
    EXPECT_EQ(r.failure, c.failure) << c.path << " " << r.error;
    if (c.failure != Failure::none) {
      // Matters for /stall-body: "abc" was already stored, and `finish` clears it.
      EXPECT_TRUE(r.body.empty()) << c.path;
    }
  }
  // Nothing answers at this address: the connection fails before any head, which gives a transport
  // failure with status 0.
  test_support::FreePort nobody;
  auto refused = client.perform(get(nobody.base() + "/"), {});
  EXPECT_EQ(refused.failure, Failure::transport);
  EXPECT_EQ(refused.status, 0u);
  EXPECT_FALSE(refused.error.empty());
}

TEST(Client, AStreamSeesOnlyTheFinalAnswerAndMayStopIt) {
  ScriptServer server([](int fd, const std::string& head) {
    if (path_of(head) == "/moved") return send_text(fd, keep_alive_reply(301, "redirect body", "Location: /data\r\n"));
    if (path_of(head) == "/empty") return send_text(fd, keep_alive_reply(204, ""));
    return send_text(fd, keep_alive_reply(200, "0123456789"));
  });
  Policy follow;
  follow.max_redirects = 1;
  Client client;
  std::vector<std::string> seen;
  // Builds a stream that logs its calls into `seen`. The callbacks run on the client's thread, but
  // the test reads `seen` only after `perform` has returned, so no lock is needed.
  auto recording = [&](std::optional<std::string> refuse_head) {
    Stream s;
    s.on_head = [&seen, refuse_head](unsigned status, std::optional<std::uint64_t> length) {
      // A "-" stands for an answer without a declared length.
      seen.push_back("head " + std::to_string(status) + " " + (length ? std::to_string(*length) : "-"));
      return refuse_head;
    };
    s.on_data = [&seen](std::string_view data) -> std::optional<std::string> {
      // Copied into a string because the view is valid only during the call.
      seen.push_back(std::string(data));
      return std::nullopt;
    };
    return s;
  };
  auto r = client.perform(get(server.base() + "/moved"), follow, recording(std::nullopt));
  EXPECT_TRUE(r.ok());
  // Bytes handed to `on_data` are not stored in the response as well.
  EXPECT_TRUE(r.body.empty());
  // Neither the 301 nor its body shows up: a followed redirect is kept from both callbacks.
  EXPECT_EQ(seen, (std::vector<std::string>{"head 200 10", "0123456789"}));

  seen.clear();
  r = client.perform(get(server.base() + "/empty"), follow, recording(std::nullopt));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(seen, (std::vector<std::string>{"head 204 0"}));  // the head is checked with no body too

  seen.clear();
  r = client.perform(get(server.base() + "/data"), follow, recording(std::string("not wanted")));
  EXPECT_EQ(r.failure, Failure::stopped);
  // The text returned by `on_head` becomes the response's error unchanged.
  EXPECT_EQ(r.error, "not wanted");
  // The refusal aborts the transfer at the end of the head, so no data entry follows.
  EXPECT_EQ(seen, (std::vector<std::string>{"head 200 10"}));
}

TEST(Client, DestroyingAClientEndsItsTransfers) {
  ScriptServer server([](int, const std::string&) {
    std::this_thread::sleep_for(2s);
    return false;
  });
  // Declared outside the client's block, since the callback that refers to it runs while the
  // client is being destroyed.
  std::promise<Response> promise;
  auto answer = promise.get_future();
  {
    Client client;
    client.start(get(server.base() + "/slow"), {}, {}, [&](Response r) { promise.set_value(std::move(r)); });
    while (server.requests().empty()) std::this_thread::sleep_for(10ms);
  }
  // Waits for no time at all: the destructor joins the loop thread, which has finished every
  // transfer by then, so the answer must already be there.
  ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(answer.get().failure, Failure::stopped);
}

// A caller that gives up (the sync engine being stopped) must not be held by a peer that never
// answers: its stop ends the transfer at once, before or during the request, and no other transfer.
TEST(Client, AStopEndsItsTransferAtOnceAndNoOther) {
  ScriptServer server([](int fd, const std::string& head) {
    // Well above the 2 s allowed below, so a client that waited for the peer would fail the test.
    if (path_of(head) == "/hang") std::this_thread::sleep_for(5s);
    return send_text(fd, keep_alive_reply(200, "late"));
  });
  Client client;
  std::stop_source stop;
  std::promise<Response> other;
  // Started without a stop token, so the stop below must leave it running.
  client.start(get(server.base() + "/hang"), {}, {}, [&](Response r) { other.set_value(std::move(r)); });
  std::thread stopper([&] {
    while (server.requests().size() < 2) std::this_thread::sleep_for(5ms);
    // Fires only once both requests have reached the server, which tests a stop during the
    // transfer rather than one still in the queue.
    stop.request_stop();
  });
  const auto began = std::chrono::steady_clock::now();
  Response r = client.perform(get(server.base() + "/hang"), {}, {}, stop.get_token());
  const auto took = std::chrono::steady_clock::now() - began;
  stopper.join();
  EXPECT_EQ(r.failure, Failure::stopped);
  // The text set for a stopped request, not the one for a client that is shutting down.
  EXPECT_EQ(r.error, "the request was stopped");
  EXPECT_LT(took, 2s);
  // The token has already fired, so `watch` marks the transfer at once and `admit` ends it before
  // it connects.
  EXPECT_EQ(client.perform(get(server.base() + "/now"), {}, {}, stop.get_token()).failure, Failure::stopped);
  auto unstopped = other.get_future();
  // Still pending while its handler sleeps, which shows that the stop ended just the one transfer.
  EXPECT_EQ(unstopped.wait_for(0s), std::future_status::timeout);
  // Blocks until the sleeping handler answers, so `other` is no longer needed by the callback's
  // result when the test ends.
  EXPECT_EQ(unstopped.get().body, "late");
}

}  // namespace
}  // namespace brenvik::http
