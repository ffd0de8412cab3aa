/*
 * Learns a table's columns and decides whether sync may write to it. discover_columns turns away
 * protected or badly named tables, then answers from the shared ColumnCache or asks SQLite and
 * stores the result. cached_columns looks in the cache alone, under the same mutex.
 */
#include <sqlite3.h>

#include "brenvik/sync_core/apply.h"
#include "brenvik/sync_core/columns.h"
#include "sqlite_stmt.h"

namespace brenvik::sync {
namespace {

// Folds ASCII capitals in text but not in prefix, so the prefix must be passed in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_protected_table(std::string_view table) {
  return starts_with_nocase(table, "sync_") || starts_with_nocase(table, "sqlite_") ||
         starts_with_nocase(table, "catalog_") ||
         (table.size() == 18 && starts_with_nocase(table, "_catalog_seed_lock"));
}

std::optional<TableColumns> cached_columns(ColumnCache& cache, const std::string& table) {
  std::lock_guard lock(cache.mutex);
  auto it = cache.tables.find(table);
  if (it != cache.tables.end()) return it->second;
  return std::nullopt;
}

std::optional<TableColumns> discover_columns(sqlite3* db, ColumnCache& cache, const std::string& table) {
  if (!is_plain_identifier(table) || is_protected_table(table)) return std::nullopt;
  if (auto hit = cached_columns(cache, table)) return hit;
  detail::Stmt q(db, "PRAGMA table_info(" + detail::quoted(table) + ")");
  TableColumns found;
  // table_info gives the name in column 1, the NOT NULL flag in 3 and the default in 4.
  while (q.step()) {
    auto name = q.opt_text(1);
    if (!name) continue;
    found.names.insert(*name);
    if (sqlite3_column_type(q.raw(), 3) == SQLITE_INTEGER && q.int64(3) == 1 &&
        sqlite3_column_type(q.raw(), 4) != SQLITE_NULL)
      found.defaulted_not_null.insert(*name);
  }
  // A table without an id column is not cached either, so the next call asks SQLite again.
  if (!found.names.contains("id")) return std::nullopt;
  found.has_sync_seq = found.names.contains("sync_seq");
  found.has_updated_at = found.names.contains("updated_at");
  std::lock_guard lock(cache.mutex);
  cache.tables[table] = found;
  return found;
}

}  // namespace brenvik::sync
