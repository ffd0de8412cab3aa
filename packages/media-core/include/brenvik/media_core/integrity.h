// The on-demand integrity check of cached files: a file that cannot be found marks its row stale,
// an empty one marks it corrupted and is deleted. Content is never read.
//
// Blocking; call from the blocking pool. Only the first query's failure is thrown (DbError).
#pragma once

#include <cstdint>

#include "brenvik/media_core/store.h"

namespace brenvik::media {

struct IntegrityReport {
  std::int64_t checked = 0;
  std::int64_t missing = 0;
  std::int64_t corrupted = 0;
  std::int64_t repaired = 0;  // nothing is repaired here; always 0
};

IntegrityReport verify_cache_integrity(MediaStore& store);
Json to_json(const IntegrityReport& report);

}  // namespace brenvik::media
