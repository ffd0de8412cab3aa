// ActorMsg: what commands and the realtime client ask of a shop's actor. The actor handles its
// messages one at a time, in the order they were posted.
//
// ReplySender is the one-shot answer of ResolveConflict: the waiting command gets exactly one
// outcome, either the one sent or "dropped" when the sender goes away unsent (the actor stopped).
// Move-only; the receiver callback runs on the thread that sends or drops it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "brenvik/sync_core/error.h"
#include "brenvik/sync_core/event.h"

namespace brenvik::sync {

struct ResolveOutcome {
  enum class Kind { Resolved, Failed, Dropped };
  Kind kind = Kind::Resolved;
  std::optional<SyncError> error;  // Failed only
};

class ReplySender {
 public:
  using Receiver = std::function<void(ResolveOutcome)>;
  ReplySender() = default;
  explicit ReplySender(Receiver receiver) : receiver_(std::move(receiver)) {}
  ReplySender(ReplySender&& other) noexcept : receiver_(std::exchange(other.receiver_, nullptr)) {}
  ReplySender& operator=(ReplySender&& other) noexcept {
    if (this != &other) {
      drop();
      receiver_ = std::exchange(other.receiver_, nullptr);
    }
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() { drop(); }

  // Success when `error` is none. Only the first send counts.
  void send(std::optional<SyncError> error) {
    auto r = std::exchange(receiver_, nullptr);
    if (!r) return;
    if (error) r({ResolveOutcome::Kind::Failed, std::move(error)});
    else r({ResolveOutcome::Kind::Resolved, std::nullopt});
  }

 private:
  void drop() {
    if (auto r = std::exchange(receiver_, nullptr)) r({ResolveOutcome::Kind::Dropped, std::nullopt});
  }
  Receiver receiver_;
};

namespace msg {
// Server change events to apply, in the order they arrived.
struct Ingest {
  std::vector<SyncEvent> events;
};
// Forget any retry wait and the attempt count, pull the change feed (unless a download is pending)
// and push the outbox.
struct CatchUp {};
// Discard the stored download state and download the shop again.
struct Resync {};
// Push the outbox now, ending a back-off.
struct Kick {};
// Keep the local change (`keep_mine`) or take the server's row for one conflict row of the outbox.
struct ResolveConflict {
  std::int64_t id = 0;
  bool keep_mine = false;
  ReplySender reply;
};
}  // namespace msg

// Variants in this order: Ingest, CatchUp, Resync, Kick, ResolveConflict.
using ActorMsg = std::variant<msg::Ingest, msg::CatchUp, msg::Resync, msg::Kick, msg::ResolveConflict>;

}  // namespace brenvik::sync
