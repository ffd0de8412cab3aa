/*
 * Keeps the cache within its limits: access times noted in memory are written to the rows, the
 * least recently used unpinned files are evicted per media type, and old temporary files are
 * swept. run_cleanup flushes before it evicts, because eviction goes by the stored access times.
 */
#include "brenvik/media_core/maintenance.h"

#include <chrono>
#include <limits>
#include <system_error>
#include <vector>

#include "brenvik/logging/log.h"
#include "brenvik/media_core/paths.h"
#include "periodic.h"

namespace brenvik::media {
namespace {

constexpr const char* kTarget = "brenvik_media_core::cleanup";
// Stays below SQLite's limit on bound parameters per statement.
constexpr std::size_t kIdsPerStatement = 500;
constexpr std::int64_t kCandidatesPerQuery = 100;

std::string placeholders(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

// sql_prefix must end in an open "IN ("; 3 ids add "?, ?, ?)". SQLite numbers parameters from 1,
// hence i + 1.
void run_with_ids(CacheDb& cache, const std::string& sql_prefix, const std::vector<std::int64_t>& ids) {
  cache.run([&](sqlite3* db) {
    Stmt s(db, sql_prefix + placeholders(ids.size()) + ")");
    for (std::size_t i = 0; i < ids.size(); ++i) s.bind(static_cast<int>(i + 1), ids[i]);
    s.run();
  });
}

}  // namespace

// The stored time is that of the flush, not of the access itself.
void flush_access_touches(MediaStore& store) {
  auto taken = store.take_recorded_accesses();
  if (taken.empty()) return;
  std::vector<std::int64_t> ids(taken.begin(), taken.end());
  for (std::size_t start = 0; start < ids.size(); start += kIdsPerStatement) {
    std::vector<std::int64_t> chunk(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                    ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kIdsPerStatement)));
    try {
      run_with_ids(store.db(), "UPDATE media_cache SET last_accessed_at = unixepoch() WHERE id IN (", chunk);
    } catch (const std::exception& e) {
      log::warn(kTarget, std::string("brenvik-media: access flush failed: ") + e.what());
      // Puts back all ids, also those of chunks already written; these are merely stamped again by
      // a later flush.
      for (auto id : ids) store.record_media_access(id);
      return;
    }
  }
}

void clean_temp_folder(MediaStore& store) {
  const std::int64_t cutoff = std::max<std::int64_t>(0, store.now_seconds() - kTempFileMaxAgeSeconds);
  std::error_code ec;
  std::filesystem::directory_iterator it(store.media_root() / "temp", ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code entry_ec;
    // Looks at a link itself, not its target; remove below likewise deletes only the link.
    auto st = std::filesystem::symlink_status(it->path(), entry_ec);
    if (entry_ec || std::filesystem::is_directory(st)) continue;
    auto written = std::filesystem::last_write_time(it->path(), entry_ec);
    if (entry_ec) continue;
    // file_clock may count from another epoch than the system clock, so the time is converted
    // before the comparison. A file still being written has a recent time and stays.
    auto written_s = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::file_clock::to_sys(written).time_since_epoch())
                         .count();
    if (written_s < cutoff) std::filesystem::remove(it->path(), entry_ec);
  }
}

// Frees down to 70 percent of the limit, which leaves room before the next eviction: limit 1000
// and usage 1200 give 1200 - 700 = 500, while usage 1000 gives 0.
std::int64_t bytes_to_free(std::int64_t usage, std::int64_t limit) {
  if (usage <= limit) return 0;
  double target = static_cast<double>(limit) * 0.7;
  std::int64_t keep = target >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(target);
  return usage - keep;
}

// Takes the longest unused first and stops once enough is freed: for 500 bytes, files of 300, 300
// and 200 lose the first two. Returns the number of rows deleted; after a database error, that of
// the batches finished before it.
std::int64_t evict_media_type(MediaStore& store, const std::string& kind, std::int64_t to_free) {
  std::int64_t deleted = 0;
  while (to_free >= 1) {
    struct EvictionRow {
      std::int64_t id;
      std::string local_path;
      std::int64_t size;
    };
    std::vector<EvictionRow> batch;
    try {
      batch = store.db().run([&](sqlite3* db) {
        std::vector<EvictionRow> out;
        Stmt s(db,
               "SELECT id, local_path, size_bytes FROM media_cache WHERE status = 'cached' AND is_pinned = 0 "
               "AND media_type = ? ORDER BY last_accessed_at ASC, id ASC LIMIT ?");
        s.bind(1, kind).bind(2, kCandidatesPerQuery);
        while (s.step()) out.push_back({s.int64(0), s.text(1), s.int64(2)});
        return out;
      });
    } catch (const std::exception&) {
      return deleted;
    }
    if (batch.empty()) return deleted;
    std::vector<std::int64_t> ids;
    for (const auto& c : batch) {
      // File before row: if the process ends in between, the row remains and
      // verify_cache_integrity can find its file missing.
      remove_media_file(store.media_root(), c.local_path);
      ids.push_back(c.id);
      to_free -= c.size;
      if (to_free < 1) break;
    }
    try {
      run_with_ids(store.db(), "DELETE FROM media_cache WHERE id IN (", ids);
    } catch (const std::exception&) {
      return deleted;
    }
    deleted += static_cast<std::int64_t>(ids.size());
    // A short batch means there are no further candidates.
    if (static_cast<std::int64_t>(batch.size()) != kCandidatesPerQuery) return deleted;
  }
  return deleted;
}

void run_cleanup(MediaStore& store) {
  flush_access_touches(store);
  CacheUsage usage;
  try {
    usage = read_cache_usage(store.db());
  } catch (const std::exception& e) {
    log::warn(kTarget, std::string("brenvik-media: usage read failed: ") + e.what());
    return;
  }
  CacheLimits limits = store.limits();
  std::int64_t deleted = 0;
  if (usage.image_size_bytes > limits.image_limit_bytes)
    deleted += evict_media_type(store, "image", bytes_to_free(usage.image_size_bytes, limits.image_limit_bytes));
  if (usage.video_size_bytes > limits.video_limit_bytes)
    deleted += evict_media_type(store, "video", bytes_to_free(usage.video_size_bytes, limits.video_limit_bytes));
  // Without the reload the index would go on listing evicted files.
  if (deleted > 0) reload_media_index(store);
}

// Both callbacks hold their own pointer to the store, so it lives at least as long as they do.
void maintenance_task(std::shared_ptr<MediaStore> store, std::chrono::milliseconds period) {
  rt::Runtime& runtime = store->runtime();
  start_periodic(
      runtime, period, [store] { run_cleanup(*store); }, [store] { clean_temp_folder(*store); });
}

void access_flush_loop(std::shared_ptr<MediaStore> store, std::chrono::milliseconds period) {
  rt::Runtime& runtime = store->runtime();
  start_periodic(runtime, period, [store] { flush_access_touches(*store); });
}

}  // namespace brenvik::media
