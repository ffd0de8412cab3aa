// Resolution of media requests: a hit from the in-memory index or the row, otherwise what the
// page shows meanwhile, with a deduplicated download started in the background.
//
// Blocking (a file metadata read, and statements when the index cannot answer); call from the
// blocking pool. Any number of resolutions may run at once. Database errors are thrown (DbError).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "brenvik/media_core/cache_db.h"
#include "brenvik/media_core/store.h"

namespace brenvik::media {

MediaResolution resolve_cached_media(const std::shared_ptr<MediaStore>& store, const MediaRequest& request);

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
