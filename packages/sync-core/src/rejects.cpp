/*
 * Gives rows parked in sync_rejects another chance to load. For each table named there, one
 * transaction takes out the parked rows, applies them again and counts what was parked anew, so
 * the stored rejects and the loaded rows change together.
 */
#include <sqlite3.h>

#include "brenvik/db/pool.h"
#include "brenvik/logging/log.h"
#include "brenvik/sync_core/apply.h"
#include "pool_run.h"
#include "sqlite_stmt.h"
#include "stored_json.h"

namespace brenvik::sync {

// Returns the rows tried and the rows parked afterwards: {5, 2} means that 3 of 5 loaded. It opens
// no transaction, so the caller must hold one.
std::pair<std::int64_t, std::int64_t> replay_table_rejects(sqlite3* db, const std::string& table,
                                                           const std::optional<TableColumns>& columns) {
  std::vector<nlohmann::json> rows;
  {
    detail::Stmt q(db, "SELECT row FROM sync_rejects WHERE table_name = ?");
    q.bind(1, table);
    while (q.step()) {
      auto row = detail::read_stored_json(q.text(0));
      if (row && row->is_object()) rows.push_back(std::move(*row));
    }
  }
  // Must come before the rows are applied, or the count below would include old entries.
  detail::Stmt(db, "DELETE FROM sync_rejects WHERE table_name = ?").bind(1, table).run();
  if (columns) apply_rows(db, table, rows, *columns);
  detail::Stmt q(db, "SELECT COUNT(*) FROM sync_rejects WHERE table_name = ?");
  q.bind(1, table);
  const std::int64_t still = q.step() ? q.int64(0) : 0;
  return {static_cast<std::int64_t>(rows.size()), still};
}

// Table names are collected first, so the loop never walks sync_rejects while changing it.
void replay_rejects(db::Pool& pool, ColumnCache& cache) {
  std::vector<std::string> tables;
  with_connection(pool, [&](sqlite3* db) {
    detail::Stmt q(db, "SELECT DISTINCT table_name FROM sync_rejects ORDER BY table_name");
    while (q.step()) tables.push_back(q.text(0));
  });
  for (const auto& table : tables) {
    auto [total, still] = with_connection(pool, [&](sqlite3* db) {
      detail::Transaction tx(db);
      auto counts = replay_table_rejects(db, table, discover_columns(db, cache, table));
      tx.commit();
      return counts;
    });
    log::info("brenvik_sync_core::apply", "sync: replayed " + std::to_string(total) + " skipped " + table +
                                              " rows \u2014 " + std::to_string(total - still) + " loaded, " +
                                              std::to_string(still) + " still rejected");
  }
}

}  // namespace brenvik::sync
