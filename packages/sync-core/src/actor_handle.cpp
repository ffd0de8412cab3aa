/*
 * Applies inbox messages to the actor's state and the shop database, between two work units of the
 * actor's loop. Kick and CatchUp only change fields such as push, catch_up and retry_at, from
 * which the loop picks its next unit, while realtime events and conflict decisions are written to
 * the database here. The hub hears of changed tables only after the database call has returned. A
 * SyncError ends just the command that raised it; ActorStopped is not caught and ends the actor.
 */
#include <sqlite3.h>

#include <algorithm>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/actor.h"
#include "brenvik/sync_core/conflicts.h"
#include "brenvik/sync_core/meta.h"
#include "brenvik/sync_core/outbox.h"
#include "pool_run.h"
#include "sqlite_stmt.h"

namespace brenvik::sync {
namespace {

constexpr std::string_view kTarget = "brenvik_sync_core::actor::handle";

// Pulls a pending retry forward to now, so the loop stops backing off at its next turn. The
// attempt count stays, so a further failure still lengthens the delay.
void kick(ActorState& s) {
  s.push = true;
  if (s.retry_at) s.retry_at = std::min(*s.retry_at, s.clock().now());
}

void ingest(ActorState& s, const std::vector<SyncEvent>& events) {
  // A REFRESH anywhere in the batch turns the whole batch into a resync request; its other events
  // are not applied.
  if (std::any_of(events.begin(), events.end(), [](const SyncEvent& e) { return e.event == "REFRESH"; })) {
    request_resync(s);
    return;
  }
  auto& pool = *s.context->pool;
  std::map<std::string, std::optional<TableColumns>> columns;
  for (const auto& e : events) {
    if (columns.contains(e.table)) continue;
    // Looked up once per table and before the write transaction opens. A table without columns is
    // remembered as empty, and its events are skipped below.
    columns[e.table] = with_connection(pool, [&](sqlite3* db) { return discover_columns(db, s.context->columns, e.table); });
  }
  std::set<std::string> changed;
  // The write lock is held from the first statement to the commit, while a page's sale may wait for
  // it: each table's unsent edits are read once and the statements come from the connection's cache.
  with_statements(pool, [&](sqlite3* db, db::StatementCache& statements) {
    detail::Transaction tx(db);
    EventBatch batch(db, &statements);
    for (const auto& e : events) {
      // An event without a shop id counts as this shop's.
      if (!e.shop_id.empty() && e.shop_id != s.shop_id) continue;
      const auto& cols = columns[e.table];
      if (!cols) continue;
      if (batch.apply(*cols, e)) changed.insert(e.table);
    }
    run_unless_stopped(s.stop, [&] { tx.commit(); });
  });
  if (!changed.empty()) s.hub->mark_tables_changed({changed.begin(), changed.end()});
  // Only ever brings the catch-up nearer: with a limit of 5 s, one due in 60 s moves to 5 s and
  // one due in 2 s stays.
  if (!s.bootstrap) s.next_catch_up = std::min(s.next_catch_up, s.clock().now() + s.timing().ingest_catch_up_within);
}

void publish_counts(ActorState& s) {
  auto counts = with_connection(*s.context->pool, [&](sqlite3* db) { return outbox_counts(db, s.shop_id); });
  s.hub->update_status(change::outbox_counts(counts.pending, counts.conflicts));
}

void resolve(ActorState& s, const msg::ResolveConflict& m) {
  auto& pool = *s.context->pool;
  if (m.keep_mine) {
    auto kept = with_connection(pool, [&](sqlite3* db) { return keep_local_change(db, s.context->columns, s.shop_id, m.id); });
    if (kept.changed) kick(s);
    if (kept.written) s.hub->mark_tables_changed({*kept.written});
  } else {
    if (auto table = take_server_row(pool, s.context->columns, s.shop_id, m.id)) s.hub->mark_tables_changed({*table});
  }
  publish_counts(s);
}

}  // namespace

void request_resync(ActorState& s) {
  // A full download already under way or about to be planned makes the request redundant; only a
  // top-up is given up for it.
  if (s.bootstrap && (!s.plan || !s.plan->plan.topup)) return;
  with_connection(*s.context->pool, [&](sqlite3* db) {
    detail::Transaction tx(db);
    meta_delete_prefix(db, s.shop_id, "bs_");
    // startup() reads this marker and chooses the download again if the actor ends before
    // finishing it. The fields below change only after the commit, so a failed write leaves the
    // current plan in place.
    meta_set(db, s.shop_id, "resyncing", "1");
    run_unless_stopped(s.stop, [&] { tx.commit(); });
  });
  s.plan.reset();
  s.drain.reset();
  s.catch_up = false;
  s.top_up = false;
  s.bootstrap = true;
  log::info(kTarget, "sync[" + s.shop_id + "]: full re-download requested");
}

void handle_command(ActorState& s, ActorMsg message) {
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        try {
          if constexpr (std::is_same_v<M, msg::Ingest>) {
            ingest(s, m.events);
          } else if constexpr (std::is_same_v<M, msg::CatchUp>) {
            // Unlike a kick, this also forgets earlier failures, so the next one starts again from
            // the shortest delay.
            s.retry_at.reset();
            s.attempts = 0;
            if (!s.bootstrap) s.catch_up = true;
            s.push = true;
          } else if constexpr (std::is_same_v<M, msg::Resync>) {
            request_resync(s);
          } else if constexpr (std::is_same_v<M, msg::Kick>) {
            kick(s);
          } else {
            resolve(s, m);
            m.reply.send(std::nullopt);
          }
        } catch (const SyncError& e) {
          if constexpr (std::is_same_v<M, msg::ResolveConflict>) m.reply.send(e);
          log::warn(kTarget, "sync[" + s.shop_id + "]: command failed: " + e.what());
        }
      },
      message);
}

}  // namespace brenvik::sync
