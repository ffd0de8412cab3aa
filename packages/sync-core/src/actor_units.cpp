// The download and change-feed units of the work cycle. Until the bootstrap and change-feed exchanges
// are built here, each unit settles its flag the way a finished unit would, so that a shop that needs
// a download or a catch-up still pushes its outbox and the actor sleeps between deadlines.
#include <sqlite3.h>

#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/meta.h"
#include "pool_run.h"

namespace brenvik::sync {

void bootstrap_unit(ActorState& state) {
  state.bootstrap = false;
  state.next_catch_up = state.clock().now() + state.timing().catch_up_every;
}

void catch_up_unit(ActorState& state) {
  auto last_lsn = with_connection(*state.context->pool,
                                  [&](sqlite3* db) { return meta_get(db, state.shop_id, "last_lsn"); });
  state.catch_up = false;
  if (!last_lsn || last_lsn->empty()) {
    state.bootstrap = true;
    return;
  }
  state.next_catch_up = state.clock().now() + state.timing().catch_up_every;
}

void top_up_unit(ActorState& state) { state.top_up = false; }

}  // namespace brenvik::sync
