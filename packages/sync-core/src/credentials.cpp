/*
 * Holds the current access token and wakes its watchers when the token is replaced or invalidated,
 * or when the credentials are closed. `mutex_` guards the token, the version and the closed flag;
 * `watchers_mutex_` guards the subscriptions. On top of that, refresh_token subscribes, asks the
 * sink for a new token and waits for whichever ending comes first.
 */
#include "brenvik/sync_core/credentials.h"

#include <mutex>
#include <utility>
#include <vector>

namespace brenvik::sync {
namespace {
// A token is fresh only while more than this remains: at 1,000,000 ms, an expiry of 1,060,000 is
// stale and 1,060,001 is fresh.
constexpr std::uint64_t kFreshnessMarginMs = 60'000;
}

std::optional<AccessToken> Credentials::swap(std::optional<AccessToken> value) {
  std::optional<AccessToken> previous;
  {
    std::unique_lock lock(mutex_);
    previous = std::exchange(value_, std::move(value));
    ++version_;
  }
  // Called with `mutex_` released, because watchers come back through `closed` and `fresh_token`,
  // which lock it.
  wake_all();
  return previous;
}

std::optional<std::string> Credentials::fresh_token(std::uint64_t now_ms) const {
  std::shared_lock lock(mutex_);
  if (!value_) return std::nullopt;
  // An expiry of 0 means the token is not checked against the clock.
  if (value_->expiry == 0 || value_->expiry > now_ms + kFreshnessMarginMs) return value_->token;
  return std::nullopt;
}

void Credentials::invalidate(std::string_view rejected) {
  {
    std::unique_lock lock(mutex_);
    // Drops only the token that was rejected. If a swap has already put in a newer one, a late
    // rejection of the old one leaves it alone.
    if (!value_ || value_->token != rejected) return;
    value_.reset();
    ++version_;
  }
  wake_all();
}

std::uint64_t Credentials::version() const {
  std::shared_lock lock(mutex_);
  return version_;
}

bool Credentials::closed() const {
  std::shared_lock lock(mutex_);
  return closed_;
}

void Credentials::close() {
  {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    closed_ = true;
  }
  wake_all();
}

std::uint64_t Credentials::watch(Watcher fn) {
  std::lock_guard lock(watchers_mutex_);
  auto id = next_watcher_++;
  watchers_.emplace(id, std::make_shared<Watcher>(std::move(fn)));
  return id;
}

void Credentials::unwatch(std::uint64_t id) {
  std::lock_guard lock(watchers_mutex_);
  watchers_.erase(id);
}

// Watchers run from a copy, outside the lock, so they can unwatch themselves. The shared pointer
// keeps a function alive while it runs, and a watcher may still be called once just after its
// removal.
void Credentials::wake_all() {
  std::vector<std::shared_ptr<Watcher>> copy;
  {
    std::lock_guard lock(watchers_mutex_);
    for (auto& [id, w] : watchers_) copy.push_back(w);
  }
  for (auto& w : copy) (*w)();
}

std::shared_ptr<Credentials> new_credentials() { return std::make_shared<Credentials>(); }

std::optional<AccessToken> swap_credentials(Credentials& credentials, std::optional<AccessToken> value) {
  return credentials.swap(std::move(value));
}

std::optional<std::string> token_is_fresh(const Credentials& credentials, Clock& clock) {
  return credentials.fresh_token(clock.now_ms());
}

void invalidate_token(Credentials& credentials, std::string_view rejected) { credentials.invalidate(rejected); }

// `done` runs at once on the calling thread if a fresh token is held. Otherwise it runs later,
// with nothing if the deadline or a close comes first.
void refresh_token(std::shared_ptr<Credentials> credentials, std::shared_ptr<SyncEventSink> sink,
                   std::shared_ptr<Clock> clock, std::function<void(std::optional<std::string>)> done,
                   Clock::Duration wait) {
  if (auto token = token_is_fresh(*credentials, *clock)) {
    done(std::move(token));
    return;
  }
  // One wait: the first of a fresh token, the deadline or the end of the watch finishes it.
  struct Wait {
    std::mutex mutex;
    bool finished = false;
    std::optional<std::uint64_t> watcher;
    std::function<void(std::optional<std::string>)> done;
  };
  auto state = std::make_shared<Wait>();
  state->done = std::move(done);
  // Held weakly, since the credentials own the watcher, and a strong pointer inside it would form
  // a cycle that keeps both alive.
  std::weak_ptr<Credentials> weak_credentials = credentials;
  auto finish = [state, weak_credentials](std::optional<std::string> token) {
    std::function<void(std::optional<std::string>)> fn;
    std::optional<std::uint64_t> watcher;
    {
      std::lock_guard lock(state->mutex);
      if (state->finished) return;
      state->finished = true;
      // Moved out under the lock and called after it, so `done` runs once and without the mutex
      // held.
      fn = std::move(state->done);
      watcher = state->watcher;
    }
    if (auto c = weak_credentials.lock(); c && watcher) c->unwatch(*watcher);
    fn(std::move(token));
  };
  // Subscribed before asking, so a token that arrives at once is not missed.
  auto id = credentials->watch([weak_credentials, clock, finish] {
    auto c = weak_credentials.lock();
    if (!c || c->closed()) return finish(std::nullopt);
    if (auto token = token_is_fresh(*c, *clock)) finish(std::move(token));
  });
  {
    std::lock_guard lock(state->mutex);
    state->watcher = id;
    // The watcher may have fired before its id was stored. `finish` then had no id to remove, so
    // the subscription is dropped here.
    if (state->finished) credentials->unwatch(id);
  }
  sink->on_auth_needed();
  clock->call_after(wait, [finish] { finish(std::nullopt); });
}

}  // namespace brenvik::sync
