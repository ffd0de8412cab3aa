/*
 * Drives the cache's upkeep against a real database and real files in a temporary directory:
 * eviction, access-time flushing, temp sweeping, integrity checking and clearing. Tests insert
 * rows with SQL and write the matching files themselves, so those that look at the in-memory index
 * must reload it first. They then call one maintenance function and compare rows, files, the
 * cache_stats totals and the index. The loop test instead polls, because its work happens on the
 * runtime's threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "brenvik/media_core/integrity.h"
#include "brenvik/media_core/maintenance.h"
#include "brenvik/media_core/paths.h"
#include "brenvik/media_core/resolve.h"
#include "brenvik/media_core/usage.h"
#include "fixture.h"

using namespace brenvik::media;
using namespace brenvik::media::testing;
namespace fs = std::filesystem;

namespace {

// A cached row with its file in place, as a finished download leaves it.
std::int64_t add_cached(StoreFixture& f, const std::string& name, const std::string& type, int size,
                        std::int64_t accessed, int pinned = 0, const std::string& status = "cached") {
  // The hash covers the name plus the fixed variant "v" used in the row, so file_of can find the
  // same file again from the name alone.
  const std::string hash = sha256_hex(name + ":v");
  fs::path file = final_file_path(f.root, hash, type == "video");
  write_file(file, static_cast<std::size_t>(size));
  // Values are pasted into the SQL text, so a name must not contain a single quote.
  f.exec("INSERT INTO media_cache (normalized_path, variant, media_type, local_path, sha256_identity, status, "
         "size_bytes, is_pinned, last_accessed_at) VALUES ('" + name + "', 'v', '" + type + "', '" + file.string() +
         "', '" + hash + "', '" + status + "', " + std::to_string(size) + ", " + std::to_string(pinned) + ", " +
         std::to_string(accessed) + ")");
  // The lookup uses the name alone, so each name may be added only once per store.
  return f.scalar("SELECT id FROM media_cache WHERE normalized_path = '" + name + "'");
}

bool file_of(StoreFixture& f, const std::string& name, const std::string& type = "image") {
  return fs::exists(final_file_path(f.root, sha256_hex(name + ":v"), type == "video"));
}

template <class Pred>
bool eventually(Pred pred) {
  // Polls up to 1000 times with 5 ms pauses, so a condition that never holds fails after roughly
  // five seconds instead of hanging.
  for (int i = 0; i < 1000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(Eviction, BytesToFree) {
  // Usage equal to the limit frees nothing. One byte over cuts down to 70 percent of the limit,
  // not just to the limit: 1001 - 700 = 301, and 300 - 175 = 125.
  struct Case {
    std::int64_t usage, limit, to_free;
  } cases[] = {{1000, 1000, 0}, {1001, 1000, 301}, {300, 250, 125}, {0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(bytes_to_free(c.usage, c.limit), c.to_free) << c.usage;
}

TEST(Eviction, OverLimitKindIsCutTo70PercentLeastRecentlyUsedFirst) {
  StoreFixture f;
  auto store = f.open();
  for (int i = 0; i < 10; ++i) add_cached(f, "img" + std::to_string(i), "image", 130, 100 + i);
  // This image has the oldest access time of its kind, so only its pin can keep it from being
  // evicted first.
  add_cached(f, "pinned", "image", 130, 1, 1);
  // The video is as old as the pinned image and far larger, but its own kind is under its limit,
  // so image pressure must not touch it.
  add_cached(f, "vid", "video", 5000, 1);
  // The rows went in through SQL behind the store's back, so the index knows them only after a
  // reload.
  reload_media_index(*store);
  ASSERT_EQ(store->index_size(), 12u);
  store->set_limits({1000 + 130, 1'000'000});  // the pinned image counts towards usage too

  run_cleanup(*store);
  // 1430 bytes against 1130: free 1430 - 791 = 639, so five 130-byte images, oldest first.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(file_of(f, "img" + std::to_string(i)), i >= 5) << i;
  EXPECT_EQ(f.scalar("SELECT count(*) FROM media_cache WHERE media_type = 'image'"), 6);
  EXPECT_TRUE(file_of(f, "pinned"));
  EXPECT_TRUE(file_of(f, "vid", "video"));
  // Five unpinned images and the pinned one remain, 6 * 130 = 780 bytes. The index holds these six
  // and the video.
  EXPECT_EQ(f.scalar("SELECT image_size_bytes FROM cache_stats"), 780);
  EXPECT_EQ(store->index_size(), 7u);

  run_cleanup(*store);  // usage now under the limit
  EXPECT_EQ(f.scalar("SELECT count(*) FROM media_cache"), 7);
}

TEST(Eviction, WorksInBatchesAndStopsWhenOnlyPinnedRowsRemain) {
  StoreFixture f;
  auto store = f.open();
  // Access times run from 0 to 249 at 10 bytes each, so freeing 1800 bytes takes the 180 oldest
  // rows and leaves 180 as the lowest time.
  for (int i = 0; i < 250; ++i) add_cached(f, "i" + std::to_string(i), "image", 10, i);
  EXPECT_EQ(evict_media_type(*store, "image", 1800), 180);  // two batches of 100 candidates
  EXPECT_EQ(f.scalar("SELECT min(last_accessed_at) FROM media_cache"), 180);

  StoreFixture g;
  auto pinned_store = g.open();
  add_cached(g, "p", "image", 500, 1, 1);
  add_cached(g, "q", "image", 10, 2);
  fs::remove(final_file_path(g.root, sha256_hex("q:v"), false));  // a missing file is still evicted
  // Only 10 of the 400 bytes asked for can be freed, since the rest is pinned. The call must
  // return the one row it evicted rather than keep looking for candidates.
  EXPECT_EQ(evict_media_type(*pinned_store, "image", 400), 1);
  EXPECT_EQ(g.scalar("SELECT count(*) FROM media_cache"), 1);
}

TEST(AccessFlush, WritesRecordedIdsInChunksAndRecordsThemAgainOnFailure) {
  StoreFixture f;
  auto store = f.open();
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(add_cached(f, "a" + std::to_string(i), "image", 1, 0));
  flush_access_touches(*store);  // nothing recorded: nothing written
  EXPECT_EQ(f.scalar("SELECT max(last_accessed_at) FROM media_cache"), 0);

  // Just three of these 1200 ids have a row. The others match nothing in the update and must not
  // make the flush fail.
  for (std::int64_t id = 1; id <= 1200; ++id) store->record_media_access(id);
  flush_access_touches(*store);
  EXPECT_EQ(f.scalar("SELECT count(*) FROM media_cache WHERE last_accessed_at > 0"), 3);
  // A successful flush leaves no recorded ids behind, so they are not written again next time.
  EXPECT_TRUE(store->take_recorded_accesses().empty());

  for (std::int64_t id = 1; id <= 1200; ++id) store->record_media_access(id);
  // With the table renamed the update fails. The flush must not throw, and all 1200 ids must be
  // recorded again so that a later flush can retry them.
  f.exec("ALTER TABLE media_cache RENAME TO media_cache_away");
  flush_access_touches(*store);
  EXPECT_EQ(store->take_recorded_accesses().size(), 1200u);
}

TEST(TempSweep, RemovesOnlyFilesOlderThanTenMinutes) {
  StoreFixture f;
  auto store = f.open();
  const auto now = std::chrono::file_clock::now();
  // The store reads its time from the fixture's clock, in system-clock seconds, while file times
  // use the file clock, whose epoch may differ. Converting one shared instant puts the ages of 9
  // and 11 minutes exactly where the test wants them.
  f.now->store(std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::file_clock::to_sys(now).time_since_epoch())
                   .count());
  write_file(f.root / "temp" / "recent.tmp", 3);
  write_file(f.root / "temp" / "old.tmp", 3);
  fs::create_directories(f.root / "temp" / "old-folder");
  fs::last_write_time(f.root / "temp" / "recent.tmp", now - std::chrono::minutes(9));
  fs::last_write_time(f.root / "temp" / "old.tmp", now - std::chrono::minutes(11));
  // The folder is older than the cutoff too, yet it stays, because the sweep deletes files only.
  fs::last_write_time(f.root / "temp" / "old-folder", now - std::chrono::minutes(11));
  clean_temp_folder(*store);
  EXPECT_TRUE(fs::exists(f.root / "temp" / "recent.tmp"));
  EXPECT_FALSE(fs::exists(f.root / "temp" / "old.tmp"));
  EXPECT_TRUE(fs::exists(f.root / "temp" / "old-folder"));
}

TEST(MaintenanceLoops, RunAtOnceAndOnTheirPeriod) {
  StoreFixture f;
  auto store = f.open();
  write_file(f.root / "temp" / "old.tmp", 3);
  fs::last_write_time(f.root / "temp" / "old.tmp", std::chrono::file_clock::now() - std::chrono::hours(1));
  for (int i = 0; i < 5; ++i) add_cached(f, "i" + std::to_string(i), "image", 100, i);
  // Five images make 500 bytes against 250, so cleanup aims for 175. It evicts four, as three
  // would still leave 200.
  store->set_limits({250, 1'000'000});
  maintenance_task(store, std::chrono::milliseconds(20));
  access_flush_loop(store, std::chrono::milliseconds(20));
  EXPECT_TRUE(eventually([&] { return !fs::exists(f.root / "temp" / "old.tmp"); }));
  EXPECT_TRUE(eventually([&] { return f.scalar("SELECT image_size_bytes FROM cache_stats") <= 175; }));

  // The highest id belongs to the image accessed last, which is the one that survives the cleanup.
  const auto id = f.scalar("SELECT max(id) FROM media_cache");
  // Zeroing the access times first means that only the flush loop can make the maximum positive
  // again.
  f.exec("UPDATE media_cache SET last_accessed_at = 0");
  store->record_media_access(id);
  EXPECT_TRUE(eventually([&] { return f.scalar("SELECT max(last_accessed_at) FROM media_cache") > 0; }));
}

TEST(Integrity, FindsMissingAndEmptyFiles) {
  StoreFixture f;
  auto store = f.open();
  EXPECT_EQ(to_json(verify_cache_integrity(*store)),
            (Json{{"checked", 0}, {"missing", 0}, {"corrupted", 0}, {"repaired", 0}}));
  add_cached(f, "sound", "image", 10, 1);
  add_cached(f, "gone", "image", 10, 1);
  add_cached(f, "empty", "video", 10, 1);
  add_cached(f, "wrong-size", "image", 10, 1);
  // A row that is already stale is not checked, which is why the report counts four of the five
  // rows.
  add_cached(f, "old", "image", 10, 1, 0, "stale");
  reload_media_index(*store);
  fs::remove(final_file_path(f.root, sha256_hex("gone:v"), false));
  write_file(final_file_path(f.root, sha256_hex("empty:v"), true), 0);
  // A file of 3 bytes where the row says 10 still passes: a file counts as corrupted here when it
  // is empty, not when its size differs.
  write_file(final_file_path(f.root, sha256_hex("wrong-size:v"), false), 3);

  auto report = verify_cache_integrity(*store);
  EXPECT_EQ(to_json(report), (Json{{"checked", 4}, {"missing", 1}, {"corrupted", 1}, {"repaired", 0}}));
  EXPECT_EQ(f.text("SELECT status FROM media_cache WHERE normalized_path = 'gone'"), "stale");
  EXPECT_EQ(f.text("SELECT status || ',' || corruption_count FROM media_cache WHERE normalized_path = 'empty'"),
            "corrupted,1");
  // The two kinds of damage end differently. A missing file leaves its row stale and still in the
  // index, while an empty file is deleted, its row marked corrupted, and its index entry and its
  // share of the statistics dropped.
  EXPECT_FALSE(file_of(f, "empty", "video"));
  EXPECT_FALSE(store->index_lookup("empty:v"));
  EXPECT_TRUE(store->index_lookup("gone:v")->stale);
  EXPECT_EQ(f.scalar("SELECT video_count FROM cache_stats"), 0);

  // The first run moved two rows out of the cached status, so only "sound" and "wrong-size" are
  // left to check.
  EXPECT_EQ(to_json(verify_cache_integrity(*store)),
            (Json{{"checked", 2}, {"missing", 0}, {"corrupted", 0}, {"repaired", 0}}));
}

TEST(Clearing, EachKindDeletesItsUnpinnedRowsAndFiles) {
  // No type means both kinds. The expected names stand in insertion order, since the query below
  // sorts by id.
  struct Case {
    std::optional<std::string> type;
    std::vector<std::string> left;
  } cases[] = {
      {"image", {"pinned-img", "vid", "failed-vid"}},
      {"video", {"img", "failed-img", "pinned-img"}},
      {std::nullopt, {"pinned-img"}},
  };
  for (const auto& c : cases) {
    StoreFixture f;
    auto store = f.open();
    add_cached(f, "img", "image", 10, 1);
    add_cached(f, "failed-img", "image", 10, 1, 0, "failed");
    add_cached(f, "pinned-img", "image", 10, 1, 1);
    add_cached(f, "vid", "video", 10, 1);
    add_cached(f, "failed-vid", "video", 10, 1, 0, "failed");
    reload_media_index(*store);
    fs::remove(final_file_path(f.root, sha256_hex("img:v"), false));  // already gone: no difference
    clear_media_by_type(*store, c.type);
    std::vector<std::string> left;
    store->db().run([&](sqlite3* db) {
      Stmt s(db, "SELECT normalized_path FROM media_cache ORDER BY id");
      while (s.step()) left.push_back(s.text(0));
    });
    EXPECT_EQ(left, c.left) << c.type.value_or("all");
    // "img" is left out here because the test removed its file by hand, so the file's absence says
    // nothing about clearing.
    for (const char* name : {"failed-img", "pinned-img"})
      EXPECT_EQ(file_of(f, name), std::find(left.begin(), left.end(), name) != left.end()) << name;
    EXPECT_EQ(file_of(f, "vid", "video"), std::find(left.begin(), left.end(), "vid") != left.end());
    // Failed rows add nothing to the totals. After clearing images, "pinned-img" and "vid" give 20
    // bytes although "failed-vid" is left as well.
    EXPECT_EQ(f.scalar("SELECT image_size_bytes + video_size_bytes FROM cache_stats"),
              10 * std::count_if(left.begin(), left.end(), [](const std::string& n) { return n == "vid" || n == "img" || n == "pinned-img"; }));
    // The index skips failed rows too, so three rows left after clearing images mean two entries.
    EXPECT_EQ(store->index_size(), static_cast<std::size_t>(std::count_if(
                                       left.begin(), left.end(), [](const std::string& n) { return n.find("failed") == std::string::npos; })));
  }
}

TEST(Clearing, NeverDeletesAFileOutsideTheMediaRoot) {
  StoreFixture f;
  auto store = f.open();
  fs::path outside = f.dir.path() / "precious.txt";
  write_file(outside, 5);
  // One stored path is absolute and outside the root; the other begins under the root but climbs
  // out through parent segments.
  f.exec("INSERT INTO media_cache (normalized_path, variant, media_type, local_path, sha256_identity, status) "
         "VALUES ('x', 'v', 'image', '" + outside.string() + "', 'h1', 'cached'), "
         "('y', 'v', 'image', '" + (f.root / "images" / ".." / ".." / "precious.txt").string() + "', 'h2', 'cached')");
  clear_media_by_type(*store, std::nullopt);
  EXPECT_TRUE(fs::exists(outside));
  // Refusing to delete the file does not keep the row: both rows still go.
  EXPECT_EQ(f.scalar("SELECT count(*) FROM media_cache"), 0);
}
