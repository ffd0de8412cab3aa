/*
 * Reports cache health, changes the size limits and clears cached media, keeping database, memory
 * and files in step.
 */
#include "brenvik/media_core/usage.h"

#include "brenvik/media_core/paths.h"

namespace brenvik::media {

std::string classify_health(const HealthCounts& c) {
  // The worse class is tested first. Twenty failures with five corrupted entries are still
  // degraded; one more of either is critical. Pending entries do not count.
  if (c.corrupted >= 6 || c.failed >= 21) return "critical";
  if (c.corrupted >= 1 || c.failed >= 6) return "degraded";
  return "healthy";
}

CacheHealth get_cache_health(MediaStore& store) {
  HealthCounts counts = read_health_counts(store.db());
  return {counts, classify_health(counts)};
}

Json to_json(const CacheHealth& h) {
  Json j = Json::object();
  j["failedEntries"] = h.counts.failed;
  j["corruptedEntries"] = h.counts.corrupted;
  j["pendingEntries"] = h.counts.pending;
  j["status"] = h.status;
  return j;
}

void update_cache_limits(MediaStore& store, CacheLimits requested) {
  CacheLimits raised = raised_to_minimums(requested);
  // Written first, so a failed write leaves the limits in memory unchanged.
  write_stored_limits(store.db(), raised);
  store.set_limits(raised);
}

void clear_media_by_type(MediaStore& store, const std::optional<std::string>& media_type) {
  auto paths = delete_unpinned_rows(store.db(), media_type);
  // Rows and index go before the files, so lookups stop finding the entries before their files are
  // deleted.
  reload_media_index(store);
  for (const auto& p : paths) remove_media_file(store.media_root(), p);
}

}  // namespace brenvik::media
