// Cache maintenance: the access-time flusher, the clean-up pass (flush, usage read, eviction of the
// least recently used unpinned files down to 70 % of a kind's limit, index reload) and the sweep of
// old temporary files.
//
// The pass and its parts are blocking; call them from the blocking pool. The two loops run on the
// store's runtime until it stops (the application never stops them); they hold the store alive.
// Their periods are parameters so that tests need not wait through the real ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "brenvik/media_core/store.h"

namespace brenvik::media {

inline constexpr std::chrono::milliseconds kAccessFlushPeriod{60'000};
inline constexpr std::chrono::milliseconds kCleanupPeriod{1'800'000};
inline constexpr std::int64_t kTempFileMaxAgeSeconds = 600;

// Writes the recorded accesses in statements of at most 500 ids; on failure every taken id is
// recorded again and the rest is skipped.
void flush_access_touches(MediaStore& store);

// Deletes files in <root>/temp whose last write is more than 600 s before the store's clock.
void clean_temp_folder(MediaStore& store);

// Bytes to free to bring `usage` down to 70 % of `limit` (0 when usage is not over the limit).
std::int64_t bytes_to_free(std::int64_t usage, std::int64_t limit);

// Evicts least recently accessed unpinned cached rows of `kind` ("image"/"video") until `to_free`
// bytes are freed, in batches of 100. Gives the number of rows deleted.
std::int64_t evict_media_type(MediaStore& store, const std::string& kind, std::int64_t to_free);

// One clean-up pass.
void run_cleanup(MediaStore& store);

// The maintenance task: the temporary sweep once, then a clean-up pass at once and every `period`.
void maintenance_task(std::shared_ptr<MediaStore> store, std::chrono::milliseconds period = kCleanupPeriod);
// The access flusher: a flush at once and every `period`.
void access_flush_loop(std::shared_ptr<MediaStore> store, std::chrono::milliseconds period = kAccessFlushPeriod);

}  // namespace brenvik::media
