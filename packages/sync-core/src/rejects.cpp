#include <sqlite3.h>

#include "brenvik/db/pool.h"
#include "brenvik/logging/log.h"
#include "brenvik/sync_core/apply.h"
#include "pool_run.h"
#include "sqlite_stmt.h"
#include "stored_json.h"

namespace brenvik::sync {

void replay_rejects(db::Pool& pool, ColumnCache& cache) {
  std::vector<std::pair<std::string, std::vector<nlohmann::json>>> tables;
  with_connection(pool, [&](sqlite3* db) {
    detail::Stmt q(db, "SELECT table_name, row FROM sync_rejects ORDER BY table_name");
    while (q.step()) {
      auto table = q.text(0);
      auto row = detail::read_stored_json(q.text(1));
      if (!row || !row->is_object()) continue;
      if (tables.empty() || tables.back().first != table) tables.emplace_back(table, std::vector<nlohmann::json>{});
      tables.back().second.push_back(std::move(*row));
    }
  });
  // Plain references, not a structured binding: clang 14 cannot capture those in the lambdas below.
  for (auto& entry : tables) {
    auto& table = entry.first;
    auto& rows = entry.second;
    with_connection(pool, [&](sqlite3* db) {
      detail::Transaction tx(db);
      detail::Stmt(db, "DELETE FROM sync_rejects WHERE table_name = ?").bind(1, table).run();
      if (auto columns = discover_columns(db, cache, table)) apply_rows(db, table, rows, *columns);
      tx.commit();
    });
    std::int64_t still = 0;
    with_connection(pool, [&](sqlite3* db) {
      detail::Stmt q(db, "SELECT COUNT(*) FROM sync_rejects WHERE table_name = ?");
      q.bind(1, table);
      if (q.step()) still = q.int64(0);
    });
    const auto total = static_cast<std::int64_t>(rows.size());
    log::info("brenvik_sync_core::apply", "sync: replayed " + std::to_string(total) + " skipped " + table +
                                              " rows \u2014 " + std::to_string(total - still) + " loaded, " +
                                              std::to_string(still) + " still rejected");
  }
}

}  // namespace brenvik::sync
