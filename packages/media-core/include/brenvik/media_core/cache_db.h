// media_cache.db: the connection, the schema with its migration, and the statements that more
// than one part of the media cache runs. See LAYOUT.md for the tables.
//
// `CacheDb::run` borrows one of up to four pooled connections (each on its own worker thread) for
// the length of one function; statements run one by one with no transaction held across them.
// Blocking; any thread except a connection's own worker. Shared by the store, downloads and
// maintenance; lives as long as its last holder.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenvik/db/pool.h"
#include "brenvik/media_core/sqlite.h"
#include "brenvik/media_core/types.h"

namespace brenvik::media {

class CacheDb {
 public:
  // Creates the file when missing; WAL journal, synchronous NORMAL; at most 4 connections, a
  // caller waits at most 30 s for one. Throws (db::DbError) when the file cannot be opened.
  static std::shared_ptr<CacheDb> open(const std::filesystem::path& path);

  template <class F>
  auto run(F&& fn) {
    auto lease = pool_->acquire();
    return lease->run(std::forward<F>(fn));
  }

  explicit CacheDb(std::shared_ptr<db::Pool> pool) : pool_(std::move(pool)) {}

 private:
  std::shared_ptr<db::Pool> pool_;
};

// Schema script, last_failed_at migration, settings script and 'downloading' back to 'pending';
// idempotent. Throws DbError.
void prepare_cache_db(CacheDb& db);
// The stored limits as they are (not raised). A row whose values are not integers reads as the defaults.
CacheLimits read_stored_limits(CacheDb& db);
void write_stored_limits(CacheDb& db, const CacheLimits& limits);

// Rows that can serve files ('cached' or 'stale'), for the in-memory index.
struct IndexRow {
  std::string key;
  IndexEntry entry;
};
std::vector<IndexRow> select_index_rows(CacheDb& db);

// The row lookup of resolution.
struct CacheRow {
  std::int64_t id = 0;
  std::string local_path;
  std::string status;
  std::optional<std::int64_t> version;
  std::int64_t failed_attempts = 0;
  std::optional<std::int64_t> last_failed_at;
};
std::optional<CacheRow> find_row(CacheDb& db, const std::string& normalized_path, const std::string& variant);

void mark_media_stale(CacheDb& db, std::int64_t id);

struct CacheUsage {
  std::int64_t image_size_bytes = 0;
  std::int64_t video_size_bytes = 0;
  std::int64_t image_count = 0;
  std::int64_t video_count = 0;
  std::optional<std::int64_t> oldest_accessed_at;
  std::optional<std::int64_t> newest_accessed_at;
};
CacheUsage read_cache_usage(CacheDb& db);
Json to_json(const CacheUsage& usage);

struct HealthCounts {
  std::int64_t failed = 0;
  std::int64_t corrupted = 0;
  std::int64_t pending = 0;
};
HealthCounts read_health_counts(CacheDb& db);

// Deletes every unpinned row (of one type, or of all with nullopt); gives their local paths.
std::vector<std::string> delete_unpinned_rows(CacheDb& db, const std::optional<std::string>& media_type);

}  // namespace brenvik::media
