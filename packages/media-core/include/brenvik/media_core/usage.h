// The cache's usage, health, limits and clearing, as the cache commands need them.
//
// Blocking; call from the blocking pool. Database errors are thrown (DbError).
#pragma once

#include <optional>
#include <string>

#include "brenvik/media_core/cache_db.h"
#include "brenvik/media_core/store.h"

namespace brenvik::media {

struct CacheHealth {
  HealthCounts counts;
  std::string status;  // "critical", "degraded" or "healthy"
};
std::string classify_health(const HealthCounts& counts);
CacheHealth get_cache_health(MediaStore& store);
Json to_json(const CacheHealth& health);

// Raises both values to their minimums, stores them, then puts them in force; the limits in
// memory change only after the database accepted them.
void update_cache_limits(MediaStore& store, CacheLimits requested);

// Deletes the unpinned rows of one type (or every type), reloads the index, then removes their
// files (confined to the media root; removal errors are ignored).
void clear_media_by_type(MediaStore& store, const std::optional<std::string>& media_type);

}  // namespace brenvik::media
