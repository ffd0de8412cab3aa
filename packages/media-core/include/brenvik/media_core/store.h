// MediaStore: the media cache's state for the life of the process — the database, the folder of
// cached files, the in-memory index of usable items, recorded accesses, downloads in flight, the
// download permits and the size limits.
//
// Thread rule: every member has its own lock, held only for a map or set access, never across a
// statement, a file operation or the network; any thread may call any method. Lifetime: shared;
// commands, download tasks and the maintenance tasks each hold a reference. The runtime passed to
// `open_media_store` must outlive the store's tasks (it owns the threads they run on).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "brenvik/media_core/cache_db.h"
#include "brenvik/media_core/event_sink.h"
#include "brenvik/media_core/permits.h"
#include "brenvik/media_core/types.h"

namespace brenvik::rt {
class Runtime;
}

namespace brenvik::media {

struct MediaStoreOptions {
  // Wall clock in whole Unix seconds (failure back-off, age of temporary files).
  std::function<std::int64_t()> now_seconds;
  long connect_timeout_seconds = 15;
  long read_timeout_seconds = 30;  // each read must deliver within this; no limit on the whole transfer
  std::optional<std::string> ca_file;  // trust this bundle instead of the system's (tests)
  std::optional<std::string> ca_origin;  // ...for this origin alone (http::Policy)
};

class MediaStore {
 public:
  MediaStore(rt::Runtime& runtime, std::filesystem::path media_root, std::optional<std::string> protocol_base,
             std::shared_ptr<CacheDb> db, std::shared_ptr<MediaEventSink> sink, CacheLimits limits,
             MediaStoreOptions options);

  rt::Runtime& runtime() const { return runtime_; }
  const std::filesystem::path& media_root() const { return media_root_; }
  const std::optional<std::string>& protocol_base() const { return protocol_base_; }
  CacheDb& db() const { return *db_; }
  MediaEventSink& sink() const { return *sink_; }
  const MediaStoreOptions& options() const { return options_; }
  std::int64_t now_seconds() const { return options_.now_seconds(); }

  // The local URL of a cached file.
  std::string url_for(const std::string& local_path, const std::optional<std::int64_t>& version) const;

  // Index (shared lock for reads, exclusive for writes).
  std::optional<IndexEntry> index_lookup(const std::string& key) const;
  void index_insert(const std::string& key, IndexEntry entry);
  void index_mark_stale(const std::string& key);
  void index_remove(const std::string& key);
  void index_replace(std::map<std::string, IndexEntry> entries);
  std::size_t index_size() const;

  // Recorded accesses: ids of rows served as hits since the last flush.
  void record_media_access(std::int64_t id);
  std::set<std::int64_t> take_recorded_accesses();

  // In-flight downloads: true when the key was not yet in flight and is now.
  bool begin_in_flight(const std::string& key);
  void end_in_flight(const std::string& key);
  bool in_flight(const std::string& key) const;

  Permits& image_permits() { return image_permits_; }
  Permits& video_permits() { return video_permits_; }

  CacheLimits limits() const;
  void set_limits(CacheLimits limits);

  // True the first time only: the background tasks are started once per store.
  bool claim_background_tasks() { return !tasks_started_.exchange(true); }

 private:
  rt::Runtime& runtime_;
  std::filesystem::path media_root_;
  std::optional<std::string> protocol_base_;
  std::shared_ptr<CacheDb> db_;
  std::shared_ptr<MediaEventSink> sink_;
  MediaStoreOptions options_;

  mutable std::shared_mutex index_mutex_;
  std::map<std::string, IndexEntry> index_;  // guarded by index_mutex_
  std::mutex accesses_mutex_;
  std::set<std::int64_t> accesses_;  // guarded by accesses_mutex_
  mutable std::mutex in_flight_mutex_;
  std::set<std::string> in_flight_;  // guarded by in_flight_mutex_
  Permits image_permits_;
  Permits video_permits_;
  mutable std::shared_mutex limits_mutex_;
  CacheLimits limits_;  // guarded by limits_mutex_
  std::atomic<bool> tasks_started_{false};
};

// Opens the store: creates the media root and the database's folder, opens and migrates the
// database, reads the limits (raised to their minimums in memory only) and loads the index.
// Blocking; throws (DbError, std::filesystem::filesystem_error, std::runtime_error) on failure.
std::shared_ptr<MediaStore> open_media_store(rt::Runtime& runtime, const std::filesystem::path& media_root,
                                             const std::filesystem::path& db_path,
                                             std::optional<std::string> protocol_base,
                                             std::shared_ptr<MediaEventSink> sink, MediaStoreOptions options = {});

// Rebuilds the index from the 'cached' and 'stale' rows. Never fails: a failure is logged
// ("brenvik-media: index reload failed: ...") and the index keeps its contents.
void reload_media_index(MediaStore& store);

}  // namespace brenvik::media
