// Credentials: the watch of the access token that the pages hand over with sync_set_auth, and the
// token handling the engine's requests rely on (freshness, waiting for a new token, dropping a token
// the server refused).
//
// Thread rule: every operation may be called from any thread. Changes are made under the write lock
// and advance the version; watchers are woken after the lock is released.
// Lifetime: shared by the manager's context and the active shop's tasks; `close` (when the context
// goes away) wakes every watcher for the last time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "brenvik/sync_core/clock.h"
#include "brenvik/sync_core/sink.h"

namespace brenvik::sync {

struct AccessToken {
  std::string token;        // never empty
  std::uint64_t expiry = 0;  // ms since the Unix epoch; 0 when no expiry is known
  bool operator==(const AccessToken&) const = default;
};

class Credentials {
 public:
  using Watcher = std::function<void()>;

  // Stores `value` (none clears), advances the version and wakes every watcher, also when the value
  // is the same. Returns the previous value.
  std::optional<AccessToken> swap(std::optional<AccessToken> value);
  // A copy of the token when one is stored and its expiry is 0 or later than now_ms + 60 000.
  std::optional<std::string> fresh_token(std::uint64_t now_ms) const;
  // Drops the stored token only when it is byte for byte `rejected` (then wakes every watcher);
  // otherwise changes nothing and wakes nobody.
  void invalidate(std::string_view rejected);

  std::uint64_t version() const;
  bool closed() const;
  // Ends the watch: every watcher is woken once more and sees closed().
  void close();

  // `fn` runs (without the lock held) after every later change and on close, until `unwatch`.
  std::uint64_t watch(Watcher fn);
  void unwatch(std::uint64_t id);

 private:
  void wake_all();
  mutable std::shared_mutex mutex_;
  std::optional<AccessToken> value_;
  std::uint64_t version_ = 0;
  bool closed_ = false;
  std::mutex watchers_mutex_;
  std::uint64_t next_watcher_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Watcher>> watchers_;
};

std::shared_ptr<Credentials> new_credentials();
std::optional<AccessToken> swap_credentials(Credentials& credentials, std::optional<AccessToken> value);
std::optional<std::string> token_is_fresh(const Credentials& credentials, Clock& clock);

// Gives a usable token to `done`: the stored one at once when it is fresh; otherwise asks the pages
// once (sink.on_auth_needed) and waits up to `wait` for a change that leaves a fresh token. `done`
// gets none ("no access token") at the deadline or when the watch closes. `done` runs exactly once,
// on the calling thread, the thread of the change, or the clock's timer thread.
void refresh_token(std::shared_ptr<Credentials> credentials, std::shared_ptr<SyncEventSink> sink,
                   std::shared_ptr<Clock> clock, std::function<void(std::optional<std::string>)> done,
                   Clock::Duration wait = std::chrono::seconds(20));

// Drops `rejected` if it is still the stored token (after the server refused it with HTTP 401).
void invalidate_token(Credentials& credentials, std::string_view rejected);

}  // namespace brenvik::sync
