/*
 * Tests the cache database through a store opened on a fixture: schema and defaults, what
 * reopening keeps or resets, the triggers behind the running totals, the table constraints, and
 * the usage and health reports. Most tests write rows directly with SQL, so no download or real
 * file is involved, and then read the totals or reports back.
 */
#include <gtest/gtest.h>

#include "brenvik/media_core/cache_db.h"
#include "brenvik/media_core/usage.h"
#include "fixture.h"

using namespace brenvik::media;
using namespace brenvik::media::testing;

namespace {
// The path also forms the local path and the identity, so rows with different paths do not clash.
// Values are pasted into the SQL as they are and must not contain quotes.
void insert_row(StoreFixture& f, const std::string& path, const std::string& type, const std::string& status,
                int size, int pinned = 0) {
  f.exec("INSERT INTO media_cache (normalized_path, variant, media_type, local_path, sha256_identity, status, "
         "size_bytes, is_pinned) VALUES ('" + path + "', 'v', '" + type + "', '/x/" + path + "', 'sha-" + path +
         "', '" + status + "', " + std::to_string(size) + ", " + std::to_string(pinned) + ")");
}
// Joined as image bytes, image count, video bytes, video count, so "1000,1,500,1" is one image and
// one video.
std::string stats(StoreFixture& f) {
  return f.text("SELECT image_size_bytes || ',' || image_count || ',' || video_size_bytes || ',' || video_count "
                "FROM cache_stats");
}
}  // namespace

TEST(CacheDb, NewFileHasSchemaDefaultsAndMigratedColumn) {
  StoreFixture f;
  f.open();
  EXPECT_EQ(f.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                     "('media_cache', 'cache_stats', 'cache_settings')"), 3);
  EXPECT_EQ(f.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_mc_%'"), 4);
  EXPECT_EQ(f.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 3);
  EXPECT_EQ(f.scalar("SELECT count(*) FROM pragma_table_info('media_cache') WHERE name = 'last_failed_at'"), 1);
  EXPECT_EQ(stats(f), "0,0,0,0");
  // The defaults are 250 and 500 times 1024 * 1024 bytes, in a single row with id 1.
  EXPECT_EQ(f.text("SELECT id || ',' || image_limit_bytes || ',' || video_limit_bytes FROM cache_settings"),
            "1,262144000,524288000");
  EXPECT_EQ(f.text("SELECT journal_mode FROM pragma_journal_mode"), "wal");
  EXPECT_EQ(f.store->index_size(), 0u);
}

TEST(CacheDb, ReopeningKeepsStoredLimitsRaisesThemInMemoryAndResetsDownloads) {
  StoreFixture f;
  f.open();
  // Both values lie below the minimums, one of them negative. The limits are read when the store
  // opens, so it has to be closed and opened again to see them.
  f.exec("UPDATE cache_settings SET image_limit_bytes = 1000, video_limit_bytes = -5");
  insert_row(f, "a", "image", "downloading", 10);
  f.store.reset();
  f.open();
  EXPECT_EQ(f.store->limits(), (CacheLimits{kMinImageLimit, kMinVideoLimit}));
  EXPECT_EQ(f.text("SELECT image_limit_bytes || ',' || video_limit_bytes FROM cache_settings"), "1000,-5");
  // No download survives a restart, so a row left as downloading goes back to pending.
  EXPECT_EQ(f.text("SELECT status FROM media_cache WHERE normalized_path = 'a'"), "pending");

  f.exec("UPDATE cache_settings SET image_limit_bytes = 60000000, video_limit_bytes = 'lots'");
  f.store.reset();
  f.open();  // a value that is not an integer must not stop the cache from opening
  // The image value was valid, yet the default is expected: one unreadable limit discards the
  // stored pair.
  EXPECT_EQ(f.store->limits().image_limit_bytes, kDefaultImageLimit);
}

TEST(CacheDb, StatsTriggersCountOnlyCachedRows) {
  StoreFixture f;
  f.open();
  insert_row(f, "img", "image", "cached", 1000);
  EXPECT_EQ(stats(f), "1000,1,0,0");
  insert_row(f, "dl", "image", "downloading", 700);
  // A row still downloading adds nothing to the totals, whatever its size.
  EXPECT_EQ(stats(f), "1000,1,0,0");
  insert_row(f, "vid", "video", "cached", 500);
  EXPECT_EQ(stats(f), "1000,1,500,1");
  auto updated_at = f.scalar("SELECT updated_at FROM cache_stats");
  // The 1 is a marker. If the access-time update below fired the totals trigger, updated_at would
  // be overwritten.
  f.exec("UPDATE cache_stats SET updated_at = 1");
  f.exec("UPDATE media_cache SET last_accessed_at = 5 WHERE normalized_path = 'img'");
  EXPECT_EQ(f.scalar("SELECT updated_at FROM cache_stats"), 1) << updated_at;
  f.exec("UPDATE media_cache SET status = 'stale' WHERE normalized_path = 'vid'");
  // Leaving the cached status takes the video's 500 bytes and its count away, although the row
  // still exists.
  EXPECT_EQ(stats(f), "1000,1,0,0");
  f.exec("UPDATE media_cache SET size_bytes = 1500 WHERE normalized_path = 'img'");
  // A size change on a cached row moves the total by the difference and leaves the count alone.
  EXPECT_EQ(stats(f), "1500,1,0,0");
  f.exec("DELETE FROM media_cache WHERE normalized_path IN ('dl', 'vid')");
  // Neither deleted row was cached any more, so nothing may be subtracted a second time.
  EXPECT_EQ(stats(f), "1500,1,0,0");
  f.exec("DELETE FROM media_cache WHERE normalized_path = 'img'");
  EXPECT_EQ(stats(f), "0,0,0,0");
}

TEST(CacheDb, ConstraintsRefuseUnknownTypesStatusesAndDuplicates) {
  StoreFixture f;
  f.open();
  EXPECT_THROW(insert_row(f, "a", "audio", "cached", 1), DbError);
  EXPECT_THROW(insert_row(f, "b", "image", "gone", 1), DbError);
  insert_row(f, "c", "image", "cached", 1);
  // Local path and identity differ from the first row, so only the repeated pair of path and
  // variant can cause the refusal.
  EXPECT_THROW(f.exec("INSERT INTO media_cache (normalized_path, variant, media_type, local_path, sha256_identity) "
                      "VALUES ('c', 'v', 'image', '/y', 'other')"),
               DbError);
}

TEST(CacheDb, UsageAndHealthOfAnEmptyAndAFilledCache) {
  StoreFixture f;
  f.open();
  auto usage = to_json(read_cache_usage(f.store->db()));
  // With no cached rows the sums are 0, but the access times are null, not 0.
  EXPECT_EQ(usage, (Json{{"imageSizeBytes", 0}, {"videoSizeBytes", 0}, {"imageCount", 0}, {"videoCount", 0},
                         {"totalSizeBytes", 0}, {"oldestAccessedAt", nullptr}, {"newestAccessedAt", nullptr}}));
  EXPECT_EQ(to_json(get_cache_health(*f.store)),
            (Json{{"failedEntries", 0}, {"corruptedEntries", 0}, {"pendingEntries", 0}, {"status", "healthy"}}));

  insert_row(f, "a", "image", "cached", 10);
  insert_row(f, "b", "video", "cached", 20);
  insert_row(f, "c", "image", "downloading", 5);
  insert_row(f, "d", "image", "pending", 5);
  insert_row(f, "e", "image", "failed", 5);
  f.exec("UPDATE media_cache SET last_accessed_at = 100 WHERE normalized_path = 'a'");
  f.exec("UPDATE media_cache SET last_accessed_at = 300 WHERE normalized_path = 'b'");
  // The smallest access time belongs to a row that is not cached, so it must not show up as the
  // oldest.
  f.exec("UPDATE media_cache SET last_accessed_at = 1 WHERE normalized_path = 'c'");
  auto u = read_cache_usage(f.store->db());
  // 10 + 20 from the two cached rows; the three others of 5 bytes each are left out.
  EXPECT_EQ(to_json(u)["totalSizeBytes"], 30);
  EXPECT_EQ(u.oldest_accessed_at, 100);
  EXPECT_EQ(u.newest_accessed_at, 300);
  auto h = get_cache_health(*f.store);
  // Downloading and pending rows are counted together.
  EXPECT_EQ(h.counts.pending, 2);
  EXPECT_EQ(h.counts.failed, 1);
  EXPECT_EQ(h.status, "healthy");  // one failure is below the degraded mark
}

TEST(CacheDb, HealthClassification) {
  // The cases sit on both sides of each threshold: 5 and 6 failures, 20 and 21, 5 and 6 corrupted.
  // The last shows that even 1000 pending entries leave the cache healthy.
  struct Case {
    std::int64_t failed, corrupted, pending;
    const char* status;
  } cases[] = {{20, 5, 0, "degraded"}, {0, 6, 0, "critical"}, {5, 0, 0, "healthy"},
               {6, 0, 0, "degraded"},  {21, 0, 0, "critical"}, {0, 0, 1000, "healthy"}};
  for (const auto& c : cases)
    EXPECT_EQ(classify_health({c.failed, c.corrupted, c.pending}), c.status) << c.failed << "/" << c.corrupted;
}
