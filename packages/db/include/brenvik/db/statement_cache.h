// Prepared statements of one connection kept by their SQL text, least recently used dropped first.
//
// Owned by its Connection and used only on that connection's worker thread. A statement handed out
// stays owned by the cache: reset it after use and never finalize it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace brenvik::db {

class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}
  ~StatementCache() { clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The cached statement for `sql`, prepared on `db` when not cached yet; throws DbError when SQLite
  // rejects the text. Only a text holding exactly one statement may be cached: `sql` with anything but
  // white space after its first statement is prepared, finalized and refused with std::logic_error.
  sqlite3_stmt* prepare(sqlite3* db, std::string_view sql);
  // The cached statement for `sql`, or null.
  sqlite3_stmt* find(std::string_view sql);
  // Takes ownership of a statement prepared from exactly `sql`.
  void insert(std::string_view sql, sqlite3_stmt* stmt);
  void clear();
  std::size_t size() const { return entries_.size(); }
  // Rises whenever a statement the cache handed out is finalized (dropped for room, or cleared):
  // whoever keeps statements between calls checks it before using them again.
  std::uint64_t evictions() const { return evictions_; }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  std::size_t capacity_;
  std::uint64_t evictions_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace brenvik::db
