// The download and change-feed units of the work cycle (the push unit is in actor_work.cpp).
#include <sqlite3.h>

#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/meta.h"
#include "pool_run.h"

namespace brenvik::sync {

void bootstrap_unit(ActorState& s) {
  s.last_token = actor_token(s);
  if (!s.plan) prepare_download(s);
  // True means more remains. The plan stays in the state, and the loop calls this unit again after
  // looking at its inbox.
  if (download_step(s)) return;
  complete_download(s);
  const bool was_top_up = s.plan->plan.topup;
  s.plan.reset();
  s.bootstrap = false;
  s.readiness = Readiness::Full;
  s.drain.reset();
  s.catch_up = true;
  // A full download is followed by a top-up check, a finished top-up is not, or the two would
  // alternate without end.
  s.top_up = !was_top_up;
  s.hub->update_status(change::download_done());
}

void catch_up_unit(ActorState& s) {
  if (!s.drain) {
    auto last_lsn = with_connection(*s.context->pool, [&](sqlite3* db) { return meta_get(db, s.shop_id, "last_lsn"); });
    // Without a stored position there is nothing to continue from, so a full download takes over.
    if (!last_lsn || last_lsn->empty()) {
      s.catch_up = false;
      s.bootstrap = true;
      return;
    }
    s.drain = DeltaDrain{s.shop_id, *last_lsn, 0, 0, false};
  }
  s.last_token = actor_token(s);
  if (!catch_up_page(*s.drain, *s.context, *s.hub, s.last_token, s.stop)) {
    s.hub->update_status(change::catch_up_continues());
    return;
  }
  const bool refresh = s.drain->refresh;
  s.drain.reset();
  s.catch_up = false;
  // Counted from the end of the drain, not from its start.
  s.next_catch_up = s.clock().now() + s.timing().catch_up_every;
  s.hub->update_status(change::caught_up(s.clock().now_ms()));
  // Comes after the drain is cleared, because the request resets the same fields and sets
  // bootstrap.
  if (refresh) request_resync(s);
}

void top_up_unit(ActorState& s) {
  s.last_token = actor_token(s);
  if (auto progress = prepare_top_up(s)) {
    // With the plan already set, bootstrap_unit skips prepare_download and works through this one.
    // If preparing throws, top_up stays set and the check is repeated.
    s.plan = std::move(*progress);
    s.bootstrap = true;
  }
  s.top_up = false;
}

}  // namespace brenvik::sync
