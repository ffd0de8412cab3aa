/*
 * Runs HTTP transfers side by side on one thread that drives a libcurl multi handle. `start` wraps
 * a request in a Transfer and queues it; the loop in `run` takes the queue, admits each transfer,
 * lets libcurl work and collects finished hops, which go back in for a redirect or deliver their
 * answer. `perform` is `start` plus a wait. Callbacks run on the loop thread, except when `start`
 * finds the client stopping and finishes the transfer on the caller's thread.
 */
#include "brenvik/http/client.h"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "transfer.h"

namespace brenvik::http {

using detail::Transfer;

// 300 and 304 are not in the set, so such answers are final.
bool is_redirect_status(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The multi handle and its connection cache belong to the loop thread; other threads only queue
// transfers and wake it.
struct Client::Impl {
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::deque<std::unique_ptr<Transfer>> queued;  // guarded by mutex
  bool stopping = false;                         // guarded by mutex
  std::atomic<bool> abandon_pending{false};      // a watched transfer's stop fired
  // Owns the transfers under way; the key stays valid across redirects because the easy handle is
  // reset, not replaced.
  std::map<CURL*, std::unique_ptr<Transfer>> active;  // loop thread only
  std::thread thread;

  void run();
  void admit(std::unique_ptr<Transfer> t);
  void collect();
  void end_abandoned();
  void stop_all();
};

constexpr const char* kAbandoned = "the request was stopped";

void Client::Impl::admit(std::unique_ptr<Transfer> t) {
  // The stop may have fired while the transfer was still queued; it then ends without a
  // connection.
  if (t->abandoned()) {
    t->fail(Failure::stopped, kAbandoned);
    t->finish();
    return;
  }
  if (!t->open()) {
    t->finish();
    return;
  }
  if (curl_multi_add_handle(multi, t->easy()) != CURLM_OK) {
    t->fail(Failure::transport, "cannot start the transfer");
    t->finish();
    return;
  }
  CURL* easy = t->easy();
  active.emplace(easy, std::move(t));
}

void Client::Impl::collect() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Both values are copied out first: the message does not survive curl_multi_remove_handle.
    CURL* easy = msg->easy_handle;
    CURLcode result = msg->data.result;
    curl_multi_remove_handle(multi, easy);
    auto it = active.find(easy);
    if (it == active.end()) continue;
    Transfer& t = *it->second;
    // A handle that is done starts again only after being removed and added back; its map entry
    // stays for the next hop.
    if (t.hop_done(result) && curl_multi_add_handle(multi, easy) == CURLM_OK) continue;
    auto done = std::move(it->second);
    active.erase(it);
    done->finish();
  }
}

// Removing the handle closes its connection (it is not handed back to the cache mid-answer).
void Client::Impl::end_abandoned() {
  for (auto it = active.begin(); it != active.end();) {
    if (!it->second->abandoned()) {
      ++it;
      continue;
    }
    curl_multi_remove_handle(multi, it->first);
    auto t = std::move(it->second);
    it = active.erase(it);
    t->fail(Failure::stopped, kAbandoned);
    t->finish();
  }
}

void Client::Impl::stop_all() {
  for (auto& [easy, t] : active) {
    curl_multi_remove_handle(multi, easy);
    t->fail(Failure::stopped, "the HTTP client stopped");
    t->finish();
  }
  active.clear();
  std::deque<std::unique_ptr<Transfer>> rest;
  {
    std::lock_guard lock(mutex);
    rest.swap(queued);
  }
  for (auto& t : rest) {
    t->fail(Failure::stopped, "the HTTP client stopped");
    t->finish();
  }
}

void Client::Impl::run() {
  for (;;) {
    std::deque<std::unique_ptr<Transfer>> fresh;
    bool stop = false;
    {
      // Queue and flag are read under one lock, and `start` queues nothing once `stopping` is set,
      // so the round that sees the flag also holds the last transfers. Callbacks run after the
      // lock is released, so they may call `start`.
      std::lock_guard lock(mutex);
      fresh.swap(queued);
      stop = stopping;
    }
    if (stop) {
      for (auto& t : fresh) {
        t->fail(Failure::stopped, "the HTTP client stopped");
        t->finish();
      }
      stop_all();
      return;
    }
    for (auto& t : fresh) admit(std::move(t));
    // Cleared before the scan, so a stop that fires during it sets the flag again for the next
    // round. Transfers still queued are caught in `admit`.
    if (abandon_pending.exchange(false)) end_abandoned();
    int running = 0;
    curl_multi_perform(multi, &running);
    collect();
    // Wakes early for a queued transfer (curl_multi_wakeup) or when libcurl has work due.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

Client::Client() : impl_(std::make_unique<Impl>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->multi = curl_multi_init();
  if (!impl_->multi) throw std::runtime_error("HTTP client: cannot create a transfer loop");
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

Client::~Client() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  // The order matters: the flag is set before the wake-up, and the multi handle is freed only
  // after the join, when the loop has finished every transfer and no longer uses it.
  curl_multi_wakeup(impl_->multi);
  impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
}

Client& Client::shared() {
  // Never destroyed: transfers may still be in flight while the process ends.
  static Client* client = new Client();
  return *client;
}

void Client::start(Request request, Policy policy, Stream stream, Done done, std::stop_token stop) {
  auto t = std::make_unique<Transfer>(std::move(request), std::move(policy), std::move(stream), std::move(done));
  // Registered before queueing, because afterwards the loop owns the transfer and may already have
  // destroyed it. A stop that has already fired runs this callback right here.
  t->watch(stop, [impl = impl_.get()] {
    impl->abandon_pending = true;
    curl_multi_wakeup(impl->multi);
  });
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->stopping) {
      impl_->queued.push_back(std::move(t));
    }
  }
  // Still set only when the push was skipped because the client is stopping.
  if (t) {
    t->fail(Failure::stopped, "the HTTP client stopped");
    t->finish();
    return;
  }
  curl_multi_wakeup(impl_->multi);
}

Response Client::perform(Request request, const Policy& policy, Stream stream, std::stop_token stop) {
  // Waiting here would block the one thread that can produce the answer.
  if (std::this_thread::get_id() == impl_->thread.get_id())
    throw std::logic_error("HTTP client: perform called on the client's own thread");
  std::promise<Response> promise;
  auto answer = promise.get_future();
  start(std::move(request), policy, std::move(stream), [&promise](Response r) { promise.set_value(std::move(r)); },
        std::move(stop));
  return answer.get();
}

}  // namespace brenvik::http
