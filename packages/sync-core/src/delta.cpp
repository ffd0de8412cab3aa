/*
 * Fetches one page of server changes, applies it to the local database in a single transaction and
 * moves the drain forward. The caller repeats catch_up_page with the same drain until it returns
 * true. Between pages the drain carries the page cursor, the stored position, the count of applied
 * changes and the refresh flag.
 */
#include "brenvik/sync_core/delta.h"

#include <sqlite3.h>

#include <map>
#include <optional>
#include <set>

#include "brenvik/logging/log.h"
#include "brenvik/sync_core/api.h"
#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/lsn.h"
#include "brenvik/sync_core/manager.h"
#include "brenvik/sync_core/meta.h"
#include "brenvik/sync_core/status_hub.h"
#include "pool_run.h"
#include "sqlite_stmt.h"

namespace brenvik::sync {
namespace {
constexpr std::string_view kTarget = "brenvik_sync_core::delta";
}

// Absent fields keep the defaults of DeltaPage; a field of the wrong type throws a decode error.
DeltaPage read_delta_page(const nlohmann::json& answer) {
  if (!answer.is_object()) throw SyncError::decode("invalid type: expected struct DeltaPage");
  DeltaPage page;
  try {
    if (auto it = answer.find("events"); it != answer.end()) page.events = sync_events_from_json(*it);
  } catch (const EventReadError& e) {
    throw SyncError::decode(e.what());
  }
  if (auto it = answer.find("next_after_id"); it != answer.end()) {
    // Unsigned values above INT64_MAX are refused, as they would turn negative in the conversion.
    if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX))
      page.next_after_id = it->get<std::int64_t>();
    else
      throw SyncError::decode("invalid type: `next_after_id`, expected i64");
  }
  if (auto it = answer.find("has_more"); it != answer.end()) {
    if (!it->is_boolean()) throw SyncError::decode("invalid type: `has_more`, expected a boolean");
    page.has_more = it->get<bool>();
  }
  return page;
}

// Gives the position that may be stored after a page. Events with the last LSN may continue on the
// next page, so before the final page the nearest lower one is used: 0/10, 0/20, 0/20 gives 0/10,
// and 0/20 only on the last page. If no lower one exists, the current position stays.
std::string storable_lsn(std::string_view current, const std::vector<std::string>& lsns, bool last_page) {
  if (lsns.empty()) return std::string(current);
  if (last_page) return lsns.back();
  const std::string& last = lsns.back();
  for (auto it = lsns.rbegin(); it != lsns.rend(); ++it)
    if (lsn_cmp(*it, last) == std::strong_ordering::less) return *it;
  return std::string(current);
}

bool catch_up_page(DeltaDrain& drain, SyncContext& context, StatusHub& hub, const std::string& token,
                   const StopReceiver& stop) {
  ApiRequest request{"delta", {{"limit", "500"}}, token, std::nullopt};
  // The first request starts from the stored position; later ones follow the cursor of the page
  // before.
  if (drain.after_id > 0) request.query.emplace_back("after_id", std::to_string(drain.after_id));
  else request.query.emplace_back("from_lsn", drain.lsn);
  DeltaPage page = read_delta_page(api_send(*context.http, context.api_base, drain.shop_id, request, stop.token()));
  // Without a positive cursor there is no next page to ask for, so the page counts as the last.
  const bool more = page.has_more && page.next_after_id > 0;

  auto& pool = *context.pool;
  std::map<std::string, std::optional<TableColumns>> columns;
  for (const auto& e : page.events) {
    if (e.event == "REFRESH" || columns.contains(e.table)) continue;
    // Looked up once per table, before the transaction. An empty result is kept too, so a table
    // without columns is not looked up again for this page.
    columns[e.table] = with_connection(pool, [&](sqlite3* db) { return discover_columns(db, context.columns, e.table); });
  }

  std::vector<std::string> lsns;
  lsns.reserve(page.events.size());
  for (const auto& e : page.events) lsns.push_back(e.lsn);
  const std::string position = storable_lsn(drain.lsn, lsns, !more);

  std::set<std::string> changed;
  DeltaDrain next = drain;
  with_statements(pool, [&](sqlite3* db, db::StatementCache& statements) {
    detail::Transaction tx(db);
    EventBatch batch(db, &statements);
    for (const auto& e : page.events) {
      if (e.event == "REFRESH") {
        next.refresh = true;
        continue;
      }
      const auto& cols = columns[e.table];
      // Skipped events still count towards `position`, so they do not hold it back.
      if (!cols) continue;
      if (batch.apply(*cols, e)) {
        changed.insert(e.table);
        ++next.applied;
      }
    }
    // The position only moves forward. A text that does not parse ranks lowest in lsn_cmp, so it
    // cannot replace a stored one.
    if (position != next.lsn && lsn_cmp(position, next.lsn) == std::strong_ordering::greater) {
      meta_set(db, drain.shop_id, "last_lsn", position);
      next.lsn = position;
    }
    if (!more) meta_set(db, drain.shop_id, "last_synced_at", std::to_string(context.clock->now_ms()));
    // A page whose answer arrived after the stop is not kept, nor the position it allows.
    run_unless_stopped(stop, [&] { tx.commit(); });
  });
  // The drain moves only once the page is committed, so a failed page is fetched again as it was.
  drain = std::move(next);
  // Back to 0 after the last page, so the next round starts from the LSN again.
  drain.after_id = more ? page.next_after_id : 0;
  if (!more && drain.applied != 0)
    log::info(kTarget, "sync[" + drain.shop_id + "]: caught up \u2014 " + std::to_string(drain.applied) +
                           " changes applied, at " + drain.lsn);
  if (!changed.empty()) hub.mark_tables_changed({changed.begin(), changed.end()});
  return !more;
}

}  // namespace brenvik::sync
