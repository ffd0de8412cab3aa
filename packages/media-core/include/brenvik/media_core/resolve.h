// Resolution of media requests: a hit from the in-memory index or the row, otherwise what the
// page shows meanwhile, with a deduplicated download started in the background.
//
// Blocking (a file metadata read, and statements when the index cannot answer); call from the
// blocking pool, except `resolve_from_index`, which runs no statement and may run on the thread the
// page's call arrived on. Any number of resolutions may run at once. Database errors are thrown
// (DbError).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "brenvik/media_core/cache_db.h"
#include "brenvik/media_core/store.h"

namespace brenvik::media {

MediaResolution resolve_cached_media(const std::shared_ptr<MediaStore>& store, const MediaRequest& request);

// The two halves of `resolve_cached_media`. The index's answer: a hit (its access recorded) when the
// key's entry is usable (not stale, no other version asked for, its file has bytes), else nothing.
// One metadata read, no statement, never throws.
std::optional<MediaResolution> resolve_from_index(MediaStore& store, const MediaRequest& request);
// Everything after the index: the row lookup and what follows from it.
MediaResolution resolve_past_index(const std::shared_ptr<MediaStore>& store, const MediaRequest& request);

// One after the other in order; the first error ends the list (earlier effects stay).
std::vector<MediaResolution> resolve_many(const std::shared_ptr<MediaStore>& store,
                                          const std::vector<MediaRequest>& requests);

// Back-off after n failures: 60 s * 2^(n-1), capped at 3600 s. `now` in Unix seconds; a failure
// time in the future counts as in back-off.
std::int64_t failure_backoff_seconds(std::int64_t failed_attempts);
bool in_failure_backoff(const CacheRow& row, std::int64_t now);

// A regular file (symbolic links followed) with at least one byte.
bool media_file_usable(const std::filesystem::path& path);

}  // namespace brenvik::media
