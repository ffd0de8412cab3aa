/*
 * Keeps prepared statements for reuse by their SQL text, in a list with the latest used first and
 * an index into it, and finalizes the least recently used beyond the capacity.
 */
#include "brenvik/db/statement_cache.h"

#include <sqlite3.h>

#include <cctype>
#include <stdexcept>

#include "brenvik/db/error.h"

namespace brenvik::db {

sqlite3_stmt* StatementCache::find(std::string_view sql) {
  auto it = index_.find(sql);
  if (it == index_.end()) return nullptr;
  // Splicing moves the node itself, so the iterator in the index stays valid.
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->stmt;
}

void StatementCache::insert(std::string_view sql, sqlite3_stmt* stmt) {
  entries_.push_front(Entry{std::string(sql), stmt});
  index_.emplace(entries_.front().sql, entries_.begin());
  while (entries_.size() > capacity_) {
    // Erased first, while the entry still holds the text used as key.
    index_.erase(entries_.back().sql);
    sqlite3_finalize(entries_.back().stmt);
    entries_.pop_back();
    ++evictions_;
  }
}

sqlite3_stmt* StatementCache::prepare(sqlite3* db, std::string_view sql) {
  if (sqlite3_stmt* cached = find(sql)) return cached;
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                              &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw DbError::from(db, rc);
  }
  // Only white space may follow the first statement: "SELECT 1; " passes, "SELECT 1; SELECT 2"
  // throws.
  for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) {
      sqlite3_finalize(stmt);
      throw std::logic_error("statement cache: text holds more than one statement");
    }
  }
  insert(sql, stmt);
  return stmt;
}

void StatementCache::clear() {
  // However many statements it drops, a clear counts as one eviction.
  if (!entries_.empty()) ++evictions_;
  index_.clear();
  for (auto& e : entries_) sqlite3_finalize(e.stmt);
  entries_.clear();
}

}  // namespace brenvik::db
