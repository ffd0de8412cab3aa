/*
 * Answers media requests from the cache without waiting for a download. The in-memory index is
 * tried first; past it, the database row decides between a hit, a stale answer, a miss and a
 * failure still in its waiting period. Missing or outdated files are asked for in the background,
 * while the caller gets the remote URL to use meanwhile.
 */
#include "brenvik/media_core/resolve.h"

#include <algorithm>
#include <system_error>

#include "brenvik/media_core/download.h"
#include "brenvik/media_core/paths.h"

namespace brenvik::media {

std::int64_t failure_backoff_seconds(std::int64_t n) {
  if (n <= 0) return 0;
  // The cap keeps the shift in range for large counts. One failure gives 60 seconds, two give 120,
  // and seven would give 3840 but are held to 3600.
  std::int64_t exponent = std::min<std::int64_t>(n - 1, 12);
  return std::min<std::int64_t>(60LL << exponent, 3600);
}

bool in_failure_backoff(const CacheRow& row, std::int64_t now) {
  if (row.failed_attempts <= 0 || !row.last_failed_at) return false;
  // A failure time ahead of the clock gives a negative age, which counts as still waiting.
  return now - *row.last_failed_at < failure_backoff_seconds(row.failed_attempts);
}

bool media_file_usable(const std::filesystem::path& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(st)) return false;
  auto size = std::filesystem::file_size(path, ec);
  return !ec && size > 0;
}

std::optional<MediaResolution> resolve_from_index(MediaStore& store, const MediaRequest& req) {
  auto entry = store.index_lookup(download_key(req.normalized_path, req.variant));
  if (!entry) return std::nullopt;
  // Versions are compared only when both sides have one; a request without a version accepts what
  // is there.
  bool outdated = req.version && entry->version && *req.version != *entry->version;
  // The file is checked on each lookup, since it can vanish while the index still lists it.
  if (entry->stale || outdated || !media_file_usable(entry->local_path)) return std::nullopt;
  store.record_media_access(entry->id);
  return MediaResolution{store.url_for(entry->local_path, entry->version), std::nullopt, ResolutionStatus::Hit};
}

MediaResolution resolve_cached_media(const std::shared_ptr<MediaStore>& store, const MediaRequest& req) {
  if (auto hit = resolve_from_index(*store, req)) return *hit;
  return resolve_past_index(store, req);
}

MediaResolution resolve_past_index(const std::shared_ptr<MediaStore>& store, const MediaRequest& req) {
  const std::string key = download_key(req.normalized_path, req.variant);
  auto row = find_row(store->db(), req.normalized_path, req.variant);
  if (!row) {
    spawn_download_deduplicated(store, req);
    return {std::nullopt, req.remote_url, ResolutionStatus::Miss};
  }

  const std::int64_t now = store->now_seconds();
  if (req.version && row->version && *req.version != *row->version) {
    // Row and index are both marked, so later requests without a version do not take the old file
    // for a hit.
    mark_media_stale(store->db(), row->id);
    store->index_mark_stale(key);
    std::optional<std::string> old_url;
    if (media_file_usable(row->local_path)) old_url = store->url_for(row->local_path, row->version);
    // The backoff only holds back the new download; the answer stays stale either way and still
    // offers the old file if it is usable.
    if (!in_failure_backoff(*row, now)) spawn_download_deduplicated(store, req);
    return {old_url, req.remote_url, ResolutionStatus::Stale};
  }

  if (row->status != "cached") {
    if (in_failure_backoff(*row, now)) return {std::nullopt, req.remote_url, ResolutionStatus::Failed};
    spawn_download_deduplicated(store, req);
    return {std::nullopt, req.remote_url, ResolutionStatus::Miss};
  }

  if (media_file_usable(row->local_path)) {
    store->record_media_access(row->id);
    // Puts the row back into the index, so the next request for this key can skip the database.
    store->index_insert(key, IndexEntry{row->version, row->local_path, row->id, false});
    return {store->url_for(row->local_path, row->version), std::nullopt, ResolutionStatus::Hit};
  }
  // The row says cached but the file is missing, empty or not a regular file. What is left is
  // removed and both records are corrected before the new download starts.
  remove_media_file(store->media_root(), row->local_path);
  mark_media_stale(store->db(), row->id);
  store->index_remove(key);
  spawn_download_deduplicated(store, req);
  return {std::nullopt, req.remote_url, ResolutionStatus::Miss};
}

std::vector<MediaResolution> resolve_many(const std::shared_ptr<MediaStore>& store,
                                          const std::vector<MediaRequest>& requests) {
  std::vector<MediaResolution> out;
  out.reserve(requests.size());
  for (const auto& r : requests) out.push_back(resolve_cached_media(store, r));
  return out;
}

}  // namespace brenvik::media
