/*
 * Keeps the media cache's bookkeeping in SQLite: opens the connection pool, brings the schema up
 * to date and holds the queries for limits, index rows, usage, health and deletion. Each query
 * runs inside cache.run, and the schema's triggers adjust cache_stats whenever a row's cached size
 * or state changes, so code that writes media_cache leaves the totals alone. prepare_cache_db has
 * to run before the other queries, since it makes the tables and the single rows they read.
 */
#include "brenvik/media_core/cache_db.h"

#include <chrono>

namespace brenvik::media {
namespace {

// Totals in cache_stats count only 'cached' rows; the triggers keep them so that usage reads never
// have to sum the whole table.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS media_cache (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  normalized_path TEXT NOT NULL,
  variant TEXT NOT NULL,
  media_type TEXT NOT NULL CHECK(media_type IN ('image', 'video')),
  local_path TEXT NOT NULL,
  remote_url TEXT,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  mime_type TEXT,
  sha256_identity TEXT NOT NULL,
  version INTEGER,
  etag TEXT,
  status TEXT NOT NULL DEFAULT 'pending'
    CHECK(status IN ('pending','downloading','cached','stale','failed','corrupted')),
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  corruption_count INTEGER NOT NULL DEFAULT 0,
  is_pinned INTEGER NOT NULL DEFAULT 0,
  last_accessed_at INTEGER NOT NULL DEFAULT (unixepoch()),
  last_verified_at INTEGER,
  created_at INTEGER NOT NULL DEFAULT (unixepoch()),
  UNIQUE(normalized_path, variant)
);
CREATE INDEX IF NOT EXISTS idx_mc_lru ON media_cache(last_accessed_at) WHERE is_pinned = 0 AND status = 'cached';
CREATE INDEX IF NOT EXISTS idx_mc_path_variant ON media_cache(normalized_path, variant);
CREATE INDEX IF NOT EXISTS idx_mc_status ON media_cache(status);
CREATE UNIQUE INDEX IF NOT EXISTS idx_mc_sha ON media_cache(sha256_identity);
CREATE TABLE IF NOT EXISTS cache_stats (
  id INTEGER PRIMARY KEY CHECK(id = 1),
  image_size_bytes INTEGER NOT NULL DEFAULT 0,
  video_size_bytes INTEGER NOT NULL DEFAULT 0,
  image_count INTEGER NOT NULL DEFAULT 0,
  video_count INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT (unixepoch())
);
INSERT OR IGNORE INTO cache_stats(id) VALUES (1);
CREATE TRIGGER IF NOT EXISTS mc_stats_insert AFTER INSERT ON media_cache WHEN NEW.status = 'cached'
BEGIN
  UPDATE cache_stats SET
    image_size_bytes = image_size_bytes + CASE WHEN NEW.media_type = 'image' THEN NEW.size_bytes ELSE 0 END,
    image_count = image_count + CASE WHEN NEW.media_type = 'image' THEN 1 ELSE 0 END,
    video_size_bytes = video_size_bytes + CASE WHEN NEW.media_type = 'video' THEN NEW.size_bytes ELSE 0 END,
    video_count = video_count + CASE WHEN NEW.media_type = 'video' THEN 1 ELSE 0 END,
    updated_at = unixepoch()
  WHERE id = 1;
END;
CREATE TRIGGER IF NOT EXISTS mc_stats_update AFTER UPDATE ON media_cache
WHEN OLD.status != NEW.status OR OLD.size_bytes != NEW.size_bytes
BEGIN
  UPDATE cache_stats SET
    image_size_bytes = image_size_bytes
      - CASE WHEN OLD.media_type = 'image' AND OLD.status = 'cached' THEN OLD.size_bytes ELSE 0 END
      + CASE WHEN NEW.media_type = 'image' AND NEW.status = 'cached' THEN NEW.size_bytes ELSE 0 END,
    image_count = image_count
      - CASE WHEN OLD.media_type = 'image' AND OLD.status = 'cached' THEN 1 ELSE 0 END
      + CASE WHEN NEW.media_type = 'image' AND NEW.status = 'cached' THEN 1 ELSE 0 END,
    video_size_bytes = video_size_bytes
      - CASE WHEN OLD.media_type = 'video' AND OLD.status = 'cached' THEN OLD.size_bytes ELSE 0 END
      + CASE WHEN NEW.media_type = 'video' AND NEW.status = 'cached' THEN NEW.size_bytes ELSE 0 END,
    video_count = video_count
      - CASE WHEN OLD.media_type = 'video' AND OLD.status = 'cached' THEN 1 ELSE 0 END
      + CASE WHEN NEW.media_type = 'video' AND NEW.status = 'cached' THEN 1 ELSE 0 END,
    updated_at = unixepoch()
  WHERE id = 1;
END;
CREATE TRIGGER IF NOT EXISTS mc_stats_delete AFTER DELETE ON media_cache WHEN OLD.status = 'cached'
BEGIN
  UPDATE cache_stats SET
    image_size_bytes = image_size_bytes - CASE WHEN OLD.media_type = 'image' THEN OLD.size_bytes ELSE 0 END,
    image_count = image_count - CASE WHEN OLD.media_type = 'image' THEN 1 ELSE 0 END,
    video_size_bytes = video_size_bytes - CASE WHEN OLD.media_type = 'video' THEN OLD.size_bytes ELSE 0 END,
    video_count = video_count - CASE WHEN OLD.media_type = 'video' THEN 1 ELSE 0 END,
    updated_at = unixepoch()
  WHERE id = 1;
END;
)sql";

// Created after the migration; the defaults only take effect when the row is first made.
constexpr const char* kSettings = R"sql(
CREATE TABLE IF NOT EXISTS cache_settings (
  id INTEGER PRIMARY KEY CHECK(id = 1),
  image_limit_bytes INTEGER NOT NULL,
  video_limit_bytes INTEGER NOT NULL
);
INSERT OR IGNORE INTO cache_settings(id, image_limit_bytes, video_limit_bytes) VALUES (1, 262144000, 524288000);
)sql";

}  // namespace

// WAL lets readers go on while one connection writes, but SQLite still admits one writer at a
// time. With up to 4 connections two writers can meet, so the busy timeout makes the second wait
// up to 30 seconds instead of failing at once.
std::shared_ptr<CacheDb> CacheDb::open(const std::filesystem::path& path) {
  db::PoolOptions o;
  o.connect.create_if_missing = true;
  o.connect.busy_timeout = std::chrono::seconds(30);
  o.connect.pragmas = {{"journal_mode", "WAL"}, {"synchronous", "NORMAL"}};
  o.max_connections = 4;
  o.min_connections = 0;
  o.acquire_timeout = std::chrono::seconds(30);
  o.max_lifetime = std::chrono::seconds(1800);
  o.idle_timeout = std::chrono::seconds(600);
  o.test_before_acquire = true;
  o.log_target = "brenvik_media_core::store";
  return std::make_shared<CacheDb>(db::Pool::open(path, std::move(o)));
}

// Can run at each start, as the scripts skip what already exists. It has to come before any
// download begins, because the last step changes every 'downloading' row.
void prepare_cache_db(CacheDb& cache) {
  cache.run([](sqlite3* db) {
    exec_script(db, kSchema);
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, and kSchema lacks
    // last_failed_at, so old and new databases both get the column here. Without the check a
    // second start would fail on a duplicate column.
    bool has_column = Stmt(db, "SELECT 1 FROM pragma_table_info('media_cache') WHERE name = 'last_failed_at'").step();
    if (!has_column) exec_script(db, "ALTER TABLE media_cache ADD COLUMN last_failed_at INTEGER");
    exec_script(db, kSettings);
    // A row still 'downloading' at this point belongs to a transfer that ended with its process.
    // Neither state counts as cached, so the totals stay the same.
    exec_script(db, "UPDATE media_cache SET status = 'pending' WHERE status = 'downloading'");
  });
}

CacheLimits read_stored_limits(CacheDb& cache) {
  return cache.run([](sqlite3* db) {
    Stmt s(db, "SELECT image_limit_bytes, video_limit_bytes FROM cache_settings WHERE id = 1");
    if (!s.step()) throw DbError("cache_settings has no row");
    CacheLimits limits;
    try {
      // Both values are read before the assignment, so one unreadable value replaces both limits
      // with the defaults, never just one.
      limits = {s.int64(0), s.int64(1)};
    } catch (const DbError&) {
      limits = {};  // a row altered from outside: fall back to the defaults
    }
    return limits;
  });
}

// Stores the values as given, with no minimum applied. It relies on the row that prepare_cache_db
// inserts; without that row the UPDATE changes nothing.
void write_stored_limits(CacheDb& cache, const CacheLimits& limits) {
  cache.run([&](sqlite3* db) {
    Stmt(db, "UPDATE cache_settings SET image_limit_bytes = ?, video_limit_bytes = ? WHERE id = 1")
        .bind(1, limits.image_limit_bytes)
        .bind(2, limits.video_limit_bytes)
        .run();
  });
}

// Stale rows are listed too, with their flag set; rows in the other four states are left out.
std::vector<IndexRow> select_index_rows(CacheDb& cache) {
  return cache.run([](sqlite3* db) {
    std::vector<IndexRow> rows;
    Stmt s(db,
           "SELECT id, normalized_path, variant, local_path, version, status FROM media_cache "
           "WHERE status IN ('cached', 'stale')");
    // The key has to come from download_key, as in spawn_download_deduplicated, or a finished
    // download and a reloaded row would sit under different keys. Column numbers follow the
    // SELECT: 4 is the version, which may be NULL, 3 the path, 0 the id.
    while (s.step())
      rows.push_back({download_key(s.text(1), s.text(2)),
                      IndexEntry{s.opt_int64(4), s.text(3), s.int64(0), s.text(5) == "stale"}});
    return rows;
  });
}

// UNIQUE(normalized_path, variant) allows one match at most. A failed or pending row is returned
// as well; nullopt means there is no row at all.
std::optional<CacheRow> find_row(CacheDb& cache, const std::string& normalized_path, const std::string& variant) {
  return cache.run([&](sqlite3* db) -> std::optional<CacheRow> {
    Stmt s(db,
           "SELECT id, local_path, status, version, failed_attempts, last_failed_at FROM media_cache "
           "WHERE normalized_path = ? AND variant = ? LIMIT 1");
    s.bind(1, normalized_path).bind(2, variant);
    if (!s.step()) return std::nullopt;
    return CacheRow{s.int64(0), s.text(1), s.text(2), s.opt_int64(3), s.int64(4), s.opt_int64(5)};
  });
}

// Keeps the row and its path, but the update trigger takes it off the totals: with 3 cached images
// of 900 bytes together, marking one of 300 leaves 2 and 600. An unknown id changes nothing.
void mark_media_stale(CacheDb& cache, std::int64_t id) {
  cache.run([&](sqlite3* db) { Stmt(db, "UPDATE media_cache SET status = 'stale' WHERE id = ?").bind(1, id).run(); });
}

// The totals come from the single cache_stats row; the two access times are looked up in
// media_cache and are NULL when no row is cached.
CacheUsage read_cache_usage(CacheDb& cache) {
  return cache.run([](sqlite3* db) {
    Stmt s(db,
           "SELECT s.image_size_bytes, s.video_size_bytes, s.image_count, s.video_count, "
           "(SELECT MIN(last_accessed_at) FROM media_cache WHERE status = 'cached') AS oldest, "
           "(SELECT MAX(last_accessed_at) FROM media_cache WHERE status = 'cached') AS newest "
           "FROM cache_stats s WHERE s.id = 1");
    if (!s.step()) throw DbError("cache_stats has no row");
    return CacheUsage{s.int64(0), s.int64(1), s.int64(2), s.int64(3), s.opt_int64(4), s.opt_int64(5)};
  });
}

// Access times that do not exist become null, since 0 would read as a real time in 1970.
Json to_json(const CacheUsage& u) {
  auto opt = [](const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["imageSizeBytes"] = u.image_size_bytes;
  j["videoSizeBytes"] = u.video_size_bytes;
  j["imageCount"] = u.image_count;
  j["videoCount"] = u.video_count;
  j["totalSizeBytes"] = u.image_size_bytes + u.video_size_bytes;
  j["oldestAccessedAt"] = opt(u.oldest_accessed_at);
  j["newestAccessedAt"] = opt(u.newest_accessed_at);
  return j;
}

// A comparison is 1 or 0 in SQLite, so each SUM counts matching rows: one failed, one pending, one
// downloading and one cached row give 1, 0 and 2. SUM over an empty table is NULL, which COALESCE
// turns into 0.
HealthCounts read_health_counts(CacheDb& cache) {
  return cache.run([](sqlite3* db) {
    Stmt s(db,
           "SELECT COALESCE(SUM(status = 'failed'), 0) AS failed, "
           "COALESCE(SUM(status = 'corrupted'), 0) AS corrupted, "
           "COALESCE(SUM(status IN ('pending', 'downloading')), 0) AS pending FROM media_cache");
    if (!s.step()) throw DbError("no health row");
    return HealthCounts{s.int64(0), s.int64(1), s.int64(2)};
  });
}

// Returns the paths so that the caller can remove the files once the rows are gone. Unpinned rows
// go whatever their state, and the delete trigger takes the cached ones off the totals.
std::vector<std::string> delete_unpinned_rows(CacheDb& cache, const std::optional<std::string>& media_type) {
  return cache.run([&](sqlite3* db) {
    std::vector<std::string> paths;
    // ?1 is used twice but bound once; without a media_type it is NULL and the filter lets both
    // types through.
    Stmt s(db, "DELETE FROM media_cache WHERE is_pinned = 0 AND (?1 IS NULL OR media_type = ?1) RETURNING local_path");
    s.bind(1, media_type);
    while (s.step()) paths.push_back(s.text(0));
    return paths;
  });
}

}  // namespace brenvik::media
