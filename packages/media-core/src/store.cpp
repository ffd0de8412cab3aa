/*
 * Holds the shared state of the media cache and opens it: the in-memory index, recorded accesses,
 * keys in flight, size limits and download permits. Each of these groups has its own lock, so work
 * on one does not hold up another. Opening prepares the database, reads the limits, builds the
 * store and then fills the index from the rows.
 */
#include "brenvik/media_core/store.h"

#include <chrono>

#include "brenvik/logging/log.h"
#include "brenvik/media_core/paths.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::media {
namespace {
constexpr const char* kTarget = "brenvik_media_core::store";

Permits::Dispatch on_blocking_pool(rt::Runtime& runtime) {
  // Holds the runtime by reference, so the runtime must outlive the store and its permits.
  return [&runtime](std::function<void()> fn) { runtime.spawn_blocking(std::move(fn)); };
}

std::int64_t system_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

MediaStore::MediaStore(rt::Runtime& runtime, std::filesystem::path media_root, std::optional<std::string> base,
                       std::shared_ptr<CacheDb> db, std::shared_ptr<MediaEventSink> sink, CacheLimits limits,
                       MediaStoreOptions options)
    : runtime_(runtime),
      media_root_(std::move(media_root)),
      protocol_base_(std::move(base)),
      db_(std::move(db)),
      sink_(std::move(sink)),
      options_(std::move(options)),
      image_permits_(6, on_blocking_pool(runtime)),
      video_permits_(2, on_blocking_pool(runtime)),
      limits_(limits) {
  // Callers may supply their own clock, as the tests do to step through waiting periods; without
  // one, the system clock in whole seconds is used.
  if (!options_.now_seconds) options_.now_seconds = system_now;
}

std::string MediaStore::url_for(const std::string& local_path, const std::optional<std::int64_t>& version) const {
  return local_url(protocol_base_, media_root_, local_path, version);
}

std::optional<IndexEntry> MediaStore::index_lookup(const std::string& key) const {
  std::shared_lock lock(index_mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  // Returns a copy, since the entry may change or go once the lock is released.
  return it->second;
}

void MediaStore::index_insert(const std::string& key, IndexEntry entry) {
  std::unique_lock lock(index_mutex_);
  index_[key] = std::move(entry);
}

void MediaStore::index_mark_stale(const std::string& key) {
  std::unique_lock lock(index_mutex_);
  auto it = index_.find(key);
  // An unknown key is left alone; no entry is made for it.
  if (it != index_.end()) it->second.stale = true;
}

void MediaStore::index_remove(const std::string& key) {
  std::unique_lock lock(index_mutex_);
  index_.erase(key);
}

void MediaStore::index_replace(std::map<std::string, IndexEntry> entries) {
  std::unique_lock lock(index_mutex_);
  // The swap leaves the old map in the parameter, which is destroyed after the lock is released,
  // so readers do not wait for the cleanup.
  index_.swap(entries);
}

std::size_t MediaStore::index_size() const {
  std::shared_lock lock(index_mutex_);
  return index_.size();
}

void MediaStore::record_media_access(std::int64_t id) {
  std::lock_guard lock(accesses_mutex_);
  // A set, so many hits on one row between two collections count once.
  accesses_.insert(id);
}

std::set<std::int64_t> MediaStore::take_recorded_accesses() {
  std::lock_guard lock(accesses_mutex_);
  // Takes the ids and leaves an empty set in one step under the lock, so an access is handed over
  // once and none recorded meanwhile is lost.
  return std::exchange(accesses_, {});
}

bool MediaStore::begin_in_flight(const std::string& key) {
  std::lock_guard lock(in_flight_mutex_);
  // True only for the caller that added the key. That caller owns the download and has to end it
  // with end_in_flight, or the key stays blocked.
  return in_flight_.insert(key).second;
}

void MediaStore::end_in_flight(const std::string& key) {
  std::lock_guard lock(in_flight_mutex_);
  in_flight_.erase(key);
}

bool MediaStore::in_flight(const std::string& key) const {
  std::lock_guard lock(in_flight_mutex_);
  return in_flight_.count(key) != 0;
}

CacheLimits MediaStore::limits() const {
  std::shared_lock lock(limits_mutex_);
  return limits_;
}

void MediaStore::set_limits(CacheLimits limits) {
  std::unique_lock lock(limits_mutex_);
  // Both limits change under one lock, so a reader does not see one old and one new value.
  limits_ = limits;
}

void reload_media_index(MediaStore& store) {
  std::vector<IndexRow> rows;
  try {
    rows = select_index_rows(store.db());
  } catch (const std::exception& e) {
    log::warn(kTarget, std::string("brenvik-media: index reload failed: ") + e.what());
    // The old index stays in place when the rows cannot be read.
    return;
  }
  std::map<std::string, IndexEntry> entries;
  for (auto& row : rows) entries[row.key] = std::move(row.entry);
  store.index_replace(std::move(entries));
}

void init_http_client();  // download.cpp

std::shared_ptr<MediaStore> open_media_store(rt::Runtime& runtime, const std::filesystem::path& media_root,
                                             const std::filesystem::path& db_path,
                                             std::optional<std::string> protocol_base,
                                             std::shared_ptr<MediaEventSink> sink, MediaStoreOptions options) {
  // Stored paths must be absolute and start with the root to pass the confinement check, so the
  // root is made absolute and normal once, here.
  std::filesystem::path root = std::filesystem::absolute(media_root).lexically_normal();
  // A trailing slash leaves an empty last component: "/data/media/" becomes "/data/media".
  if (root.filename().empty() && root.has_parent_path()) root = root.parent_path();
  std::filesystem::create_directories(root);
  if (db_path.has_parent_path()) std::filesystem::create_directories(db_path.parent_path());
  auto db = CacheDb::open(db_path);
  prepare_cache_db(*db);
  // Raised only in memory; the stored values stay as they are. This must come before the database
  // handle is moved into the store.
  CacheLimits limits = raised_to_minimums(read_stored_limits(*db));
  init_http_client();
  auto store = std::make_shared<MediaStore>(runtime, root, std::move(protocol_base), std::move(db), std::move(sink),
                                            limits, std::move(options));
  reload_media_index(*store);
  return store;
}

}  // namespace brenvik::media
