// The actor of the active shop: the one writer of that shop's sync state. It runs on a thread of its
// own (its database statements and backend requests block), takes its messages from its inbox one at
// a time, pushes the outbox, prunes it daily, and sleeps until its next deadline or message. It ends
// when its stop signal fires or its inbox closes; nobody waits for it.
//
// Thread rule: ActorState belongs to the actor's thread alone. Other threads reach the actor only
// through its inbox and its stop signal. Lifetime: the thread holds the context and the hub it was
// given until it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "brenvik/sync_core/actor_msg.h"
#include "brenvik/sync_core/bootstrap.h"
#include "brenvik/sync_core/delta.h"
#include "brenvik/sync_core/inbox.h"
#include "brenvik/sync_core/manager.h"
#include "brenvik/sync_core/status.h"
#include "brenvik/sync_core/stop_signal.h"

namespace brenvik::sync {

struct ActorState {
  std::string shop_id;
  std::shared_ptr<SyncContext> context;
  std::shared_ptr<StatusHub> hub;
  StopReceiver stop;

  std::string last_token;  // the token of the work cycle's last request
  std::optional<PlanProgress> plan;
  std::optional<DeltaDrain> drain;
  Clock::Instant next_catch_up{};
  Clock::Instant next_push{};
  Clock::Instant next_prune{};
  std::optional<Clock::Instant> retry_at;
  std::uint32_t attempts = 0;
  bool bootstrap = false;
  bool catch_up = false;
  bool push = true;
  bool top_up = false;
  Readiness readiness = Readiness::None;

  Clock& clock() const { return *context->clock; }
  const ActorTiming& timing() const { return context->options.actor; }
};

struct SpawnedActor {
  InboxSender inbox;
  StopSender stop;
  std::shared_ptr<TaskLife> life;
};

// Creates the inbox, the stop signal and the state (push due in 15 s, catch-up in 300 s, prune at
// once, push flag set) and starts the actor's thread. Never waits.
SpawnedActor spawn_actor(std::shared_ptr<SyncContext> context, std::string shop_id, std::shared_ptr<StatusHub> hub);

// Readiness from its stored text: exactly "core", "catalog" or "full"; anything else is none.
Readiness readiness_from_str(std::string_view text);

// One message, to completion. Failures are logged (and sent to a ResolveConflict's reply); only
// ActorStopped leaves it.
void handle_command(ActorState& state, ActorMsg message);
// Discards the stored download state and marks a full download pending (nothing when one already is).
void request_resync(ActorState& state);

// One unit of work chosen by the flags: push, bootstrap, catch-up, top-up. Throws SyncError.
void work_cycle(ActorState& state);
// The retry policy, with the result of every work cycle (none: success).
void after_cycle(ActorState& state, const std::optional<SyncError>& failure);
// The push unit: one batch of at most 200 outbox rows.
void push_unit(ActorState& state);

// The download and change-feed units of the work cycle: one download step, one change-feed page, or
// the preparation of a top-up plan.
void bootstrap_unit(ActorState& state);
void catch_up_unit(ActorState& state);
void top_up_unit(ActorState& state);

// A usable access token for the next request (asking the pages and waiting when there is none);
// throws SyncError "no access token", or ActorStopped.
std::string actor_token(ActorState& state);
// Throws ActorStopped once the stop signal has fired.
void check_stopped(const ActorState& state);

}  // namespace brenvik::sync
