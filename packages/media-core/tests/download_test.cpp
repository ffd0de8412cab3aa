/*
 * Tests downloading and resolving end to end against an HTTP server on the loopback interface. A
 * test routes answers, opens a store on a fixture, asks for media, and waits for the event that
 * reports success or failure; then it checks rows, files and the number of requests the server
 * saw. Held answers keep a download open for as long as a test needs it. Before asking for the
 * same key again, tests wait until it is no longer in flight, since a repeated request would
 * otherwise be dropped as a duplicate.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "brenvik/media_core/download.h"
#include "brenvik/media_core/paths.h"
#include "brenvik/media_core/resolve.h"
#include "fixture.h"
#include "http_server.h"

using namespace brenvik::media;
using namespace brenvik::media::testing;

namespace {

// The variant is fixed, so the key of each request built here is the path followed by ":thumb".
// The type can be set to "video", or to a value the database refuses.
MediaRequest image(const std::string& path, std::optional<std::string> url, std::optional<std::int64_t> version = {},
                   std::string type = "image") {
  return MediaRequest{path, "thumb", std::move(type), version, std::move(url)};
}

std::string read_all(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are on every platform, so they compare exactly with what
  // the server sent.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits until no download of the key is in flight any more.
void settle(MediaStore& store, const std::string& key) {
  // Polls 2000 times at 5 ms, so for at least ten seconds, and then returns without failing; a
  // download that hangs shows up in the checks that follow.
  for (int i = 0; i < 2000 && store.in_flight(key); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

TEST(Download, ConcurrentMissesOfOneKeyDownloadOnceThenHit) {
  LoopbackHttpServer server;
  auto answer = ok_body("webp-bytes");
  // The server keeps the answer back until release, so the download cannot finish while the
  // threads are still asking.
  answer.hold = true;
  server.route("/p.webp", answer);
  StoreFixture f;
  auto store = f.open();
  auto req = image("p/q.webp", server.url("/p.webp"), 7);

  std::vector<std::thread> pages;
  // Atomic, because sixteen threads count into it at once.
  std::atomic<int> misses{0};
  for (int i = 0; i < 16; ++i)
    pages.emplace_back([&] {
      if (resolve_cached_media(store, req).status == ResolutionStatus::Miss) ++misses;
    });
  for (auto& t : pages) t.join();
  EXPECT_EQ(misses, 16);  // every page answered at once, none waited for the download
  server.release();

  auto cached = f.sink->wait_for("p/q.webp:thumb");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->name, "media-cached");
  const std::string hash = sha256_hex("p/q.webp:thumb");
  // The URL is built from the hash of the key and not from the request path, with the requested
  // version as its query.
  EXPECT_EQ(cached->text, "brenvik-media://localhost/images/" + hash.substr(0, 2) + "/" + hash + ".webp?v=7");
  // Sixteen misses led to a single request, and the line below expects a single event.
  EXPECT_EQ(server.hits("/p.webp"), 1);
  EXPECT_EQ(f.sink->events().size(), 1u);
  EXPECT_EQ(read_all(final_file_path(f.root, hash, false)), "webp-bytes");
  // A finished download leaves only the final file behind.
  EXPECT_FALSE(std::filesystem::exists(temp_file_path(f.root, hash)));
  settle(*store, "p/q.webp:thumb");

  auto hit = resolve_cached_media(store, req);
  EXPECT_EQ(hit.status, ResolutionStatus::Hit);
  EXPECT_EQ(hit.local_path, cached->text);
  // A hit carries no remote URL, as the caller has no need to fall back on it.
  EXPECT_FALSE(hit.remote_url);
  // The size of 10 is the length of "webp-bytes".
  EXPECT_EQ(f.text("SELECT status || ',' || size_bytes || ',' || mime_type || ',' || version FROM media_cache"),
            "cached,10,image/webp,7");
  // Only the hit recorded an access; the sixteen misses did not.
  EXPECT_EQ(store->take_recorded_accesses().size(), 1u);
}

TEST(Download, FailuresBackOffAsTheTableSays) {
  // The delay doubles from 60 seconds. The seventh step would be 3840 and is capped at 3600, and
  // 40 attempts check that a large count does not overflow the shift.
  struct Case {
    std::int64_t attempts;
    std::int64_t delay;
  } table[] = {{1, 60}, {2, 120}, {3, 240}, {4, 480}, {5, 960}, {6, 1920}, {7, 3600}, {40, 3600}};
  for (const auto& c : table) {
    EXPECT_EQ(failure_backoff_seconds(c.attempts), c.delay) << c.attempts;
    // The last two fields are the attempt count and the time of the last failure, here second
    // 1000.
    CacheRow row{1, "", "pending", {}, c.attempts, 1000};
    EXPECT_TRUE(in_failure_backoff(row, 1000 + c.delay - 1)) << c.attempts;
    // The wait ends exactly when the delay has passed: for one failure, 1059 is still blocked and
    // 1060 is free.
    EXPECT_FALSE(in_failure_backoff(row, 1000 + c.delay)) << c.attempts;
  }
  EXPECT_TRUE(in_failure_backoff(CacheRow{1, "", "pending", {}, 1, 5000}, 1000));  // a failure in the future
  EXPECT_FALSE(in_failure_backoff(CacheRow{1, "", "pending", {}, 0, 1000}, 1000));
  // Without a failure time there is nothing to measure from, so the row is not held back even with
  // three failures counted.
  EXPECT_FALSE(in_failure_backoff(CacheRow{1, "", "pending", {}, 3, std::nullopt}, 1000));
}

TEST(Download, AFailedDownloadIsReportedCountedAndBacksOff) {
  LoopbackHttpServer server;  // nothing routed: every path answers 404
  StoreFixture f;
  auto store = f.open();
  const std::string url = server.url("/gone.webp");
  auto req = image("gone", url);
  const std::string key = "gone:thumb";

  EXPECT_EQ(resolve_cached_media(store, req).status, ResolutionStatus::Miss);
  auto err = f.sink->wait_for(key);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->name, "media-cache-error");
  EXPECT_EQ(err->text, "brenvik-media: download failed for gone: HTTP 404 Not Found for " + url);
  settle(*store, key);
  // After a first failure the row stays pending, with the failure counted.
  EXPECT_EQ(f.text("SELECT status || ',' || failed_attempts FROM media_cache"), "pending,1");

  // Moves the failure to a known second, so the test can step its own clock around the end of the
  // wait.
  f.exec("UPDATE media_cache SET last_failed_at = 1000");
  f.now->store(1000 + 59);
  EXPECT_EQ(resolve_cached_media(store, req).status, ResolutionStatus::Failed);
  // Within the wait nothing is started, and the count of one request below confirms it.
  EXPECT_FALSE(store->in_flight(key));
  EXPECT_EQ(server.hits("/gone.webp"), 1);

  f.now->store(1000 + 60);
  EXPECT_EQ(resolve_cached_media(store, req).status, ResolutionStatus::Miss);
  ASSERT_TRUE(f.sink->wait_for(key, 2));
  settle(*store, key);
  EXPECT_EQ(f.text("SELECT status || ',' || failed_attempts FROM media_cache"), "pending,2");

  // The second failure doubles the wait, so the clock is set to the recorded failure time plus
  // 120.
  f.now->store(f.scalar("SELECT last_failed_at FROM media_cache") + 120);
  EXPECT_EQ(resolve_cached_media(store, req).status, ResolutionStatus::Miss);
  ASSERT_TRUE(f.sink->wait_for(key, 3));
  settle(*store, key);
  // The third failure in a row turns the status from pending to failed.
  EXPECT_EQ(f.text("SELECT status || ',' || failed_attempts FROM media_cache"), "failed,3");
  EXPECT_EQ(server.hits("/gone.webp"), 3);
}

TEST(Download, FailuresBeforeAnyFetch) {
  LoopbackHttpServer server;
  server.route("/a", ok_body("abc"));
  StoreFixture f;
  auto store = f.open();
  struct Case {
    MediaRequest req;
    std::string error_contains;
    // Tells how far the download got. A missing URL or a refused media type fails before a row
    // exists; a URL of the wrong scheme fails only after the row was created.
    bool row_created;
  } cases[] = {
      {image("no-url", std::nullopt), "brenvik-media: download failed for no-url: No remote URL", false},
      {image("empty-url", std::string()), "No remote URL", false},
      {image("audio", server.url("/a"), {}, "audio"), "CHECK constraint failed", false},
      {image("cap", server.url("/a"), {}, "Video"), "CHECK constraint failed", false},
      {image("file", std::string("file:///etc/hostname")), "file", true},
  };
  for (auto& c : cases) {
    const std::string key = download_key(c.req.normalized_path, c.req.variant);
    spawn_download_deduplicated(store, c.req);
    auto ev = f.sink->wait_for(key);
    ASSERT_TRUE(ev) << key;
    EXPECT_EQ(ev->name, "media-cache-error");
    EXPECT_NE(ev->text.find(c.error_contains), std::string::npos) << ev->text;
    settle(*store, key);
    // Counts rows by path, which is different in each case, so earlier cases do not disturb later
    // ones.
    EXPECT_EQ(f.scalar("SELECT count(*) FROM media_cache WHERE normalized_path = '" + c.req.normalized_path + "'"),
              c.row_created ? 1 : 0)
        << key;
  }
  EXPECT_EQ(server.hits("/a"), 0);  // an unstorable media type fails before anything is fetched
  EXPECT_TRUE(std::filesystem::exists(f.root / "images"));
}

TEST(Download, RedirectsAreFollowedOnlyToWebAddresses) {
  LoopbackHttpServer server;
  server.route("/real", ok_body("moved-bytes"));
  HttpAnswer to_real;
  to_real.status = 302;
  to_real.reason = "Found";
  to_real.headers = {{"Location", server.url("/real")}};
  server.route("/moved", to_real);
  // Copies the status and reason of the first redirect, so the two differ only in their target.
  HttpAnswer to_file = to_real;
  to_file.headers = {{"Location", "file:///etc/passwd"}};
  server.route("/sneaky", to_file);
  StoreFixture f;
  auto store = f.open();

  spawn_download_deduplicated(store, image("moved", server.url("/moved")));
  auto ok = f.sink->wait_for("moved:thumb");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->name, "media-cached");

  spawn_download_deduplicated(store, image("sneaky", server.url("/sneaky")));
  auto refused = f.sink->wait_for("sneaky:thumb");
  ASSERT_TRUE(refused);
  // The redirect itself is well formed; it is refused because its target is a file address and not
  // a web address.
  EXPECT_EQ(refused->name, "media-cache-error");
  // Only the item behind the permitted redirect was stored.
  EXPECT_EQ(f.scalar("SELECT count(*) FROM media_cache WHERE status = 'cached'"), 1);
}

TEST(Download, SizeLimitIsEnforcedAnnouncedOrCounted) {
  LoopbackHttpServer server;
  // The two bodies lie on either side of the limit of 1000 bytes: one fills it exactly, the other
  // is a single byte over.
  const std::string exact(1000, 'a'), over(1001, 'b');
  server.route("/exact", ok_body(exact));
  server.route("/over", ok_body(over));
  auto unannounced = ok_body(over);
  // Without an announced length the client cannot refuse up front and has to count the bytes as
  // they arrive.
  unannounced.announce_length = false;
  server.route("/over-counted", unannounced);
  auto exact_unannounced = ok_body(exact);
  exact_unannounced.announce_length = false;
  server.route("/exact-counted", exact_unannounced);
  HttpAnswer no_content;
  no_content.status = 204;
  no_content.reason = "No Content";
  server.route("/empty", no_content);
  StoreFixture f;
  auto store = f.open();
  // Set directly on the store, this skips the raising to the minimums that update_cache_limits
  // does, so small bodies are enough for the test.
  store->set_limits({1000, 1000});

  struct Case {
    const char* path;
    const char* event;
    std::string error;
  } cases[] = {
      {"/exact", "media-cached", ""},
      {"/exact-counted", "media-cached", ""},
      {"/over", "media-cache-error", server.url("/over") + " is larger than the cache limit"},
      {"/over-counted", "media-cache-error", server.url("/over-counted") + " is larger than the cache limit"},
      {"/empty", "media-cache-error", "Empty response for " + server.url("/empty")},
  };
  for (const auto& c : cases) {
    spawn_download_deduplicated(store, image(c.path, server.url(c.path)));
    auto ev = f.sink->wait_for(std::string(c.path) + ":thumb");
    ASSERT_TRUE(ev) << c.path;
    EXPECT_EQ(ev->name, c.event) << c.path << " " << ev->text;
    if (!c.error.empty()) {
      // The whole message is compared, so the path and the reason both have to be right.
      EXPECT_EQ(ev->text, std::string("brenvik-media: download failed for ") + c.path + ": " + c.error);
    }
  }
  settle(*store, "/empty:thumb");
  EXPECT_TRUE(std::filesystem::is_empty(f.root / "temp"));  // failed transfers leave no temporary file
}

TEST(Resolve, NewVersionIsStaleThenReplacesTheFileUnderANewUrl) {
  LoopbackHttpServer server;
  server.route("/v2", ok_body("version-two"));
  server.route("/v3", ok_body("version-three"));
  StoreFixture f;
  auto store = f.open();
  const std::string key = "p:thumb";
  // The first answer is a miss and is not checked; the call only serves to get version 2 into the
  // cache.
  resolve_cached_media(store, image("p", server.url("/v2"), 2));
  auto first = f.sink->wait_for(key);
  ASSERT_TRUE(first);
  settle(*store, key);

  auto stale = resolve_cached_media(store, image("p", server.url("/v3"), 3));
  EXPECT_EQ(stale.status, ResolutionStatus::Stale);
  EXPECT_EQ(stale.local_path, first->text);  // the old picture is shown meanwhile
  // The caller gets both: the old file to show now and the address of the new one.
  EXPECT_EQ(stale.remote_url, server.url("/v3"));
  auto second = f.sink->wait_for(key, 2);
  ASSERT_TRUE(second);
  EXPECT_NE(second->text, first->text);  // the new version must not hide behind the old immutable answer
  // Up to the query the two URLs are the same, because the file name comes from the key. Only the
  // version behind "?v=" changes, from 2 to 3.
  EXPECT_EQ(second->text.substr(0, second->text.find('?')), first->text.substr(0, first->text.find('?')));
  const std::string hash = sha256_hex(key);
  EXPECT_EQ(read_all(final_file_path(f.root, hash, false)), "version-three");
  settle(*store, key);
  // The new version now sits in the cache, so the same request that was stale before is a hit.
  EXPECT_EQ(resolve_cached_media(store, image("p", server.url("/v3"), 3)).status, ResolutionStatus::Hit);
  // No version on either side: never stale.
  EXPECT_EQ(resolve_cached_media(store, image("p", server.url("/v3"))).status, ResolutionStatus::Hit);
}

TEST(Resolve, AStaleEntryWithoutVersionGoesToTheRowAndMisses) {
  LoopbackHttpServer server;
  server.route("/v2", ok_body("two"));
  auto held = ok_body("three");
  // Held back so that version 3 cannot arrive between the two requests below; the second one has
  // to meet the stale entry.
  held.hold = true;
  server.route("/v3", held);
  StoreFixture f;
  auto store = f.open();
  resolve_cached_media(store, image("p", server.url("/v2"), 2));
  ASSERT_TRUE(f.sink->wait_for("p:thumb"));
  settle(*store, "p:thumb");
  EXPECT_EQ(resolve_cached_media(store, image("p", server.url("/v3"), 3)).status, ResolutionStatus::Stale);
  // The index entry is marked stale and is passed over, and the row is no longer cached, so the
  // old file is not offered, although it still exists.
  EXPECT_EQ(resolve_cached_media(store, image("p", server.url("/v3"))).status, ResolutionStatus::Miss);
  EXPECT_TRUE(store->take_recorded_accesses().empty());  // misses and stale answers record nothing
  server.release();
  ASSERT_TRUE(f.sink->wait_for("p:thumb", 2));
  // The stale answer and the miss both asked for a download, but the second joined the one already
  // in flight.
  EXPECT_EQ(server.hits("/v3"), 1);
}

TEST(Resolve, ACachedFileThatVanishedOrEmptiedIsAMissAndRefetched) {
  LoopbackHttpServer server;
  server.route("/a", ok_body("aaa"));
  server.route("/b", ok_body("bbb"));
  StoreFixture f;
  auto store = f.open();
  for (const char* p : {"a", "b"}) {
    resolve_cached_media(store, image(p, server.url(std::string("/") + p)));
    ASSERT_TRUE(f.sink->wait_for(std::string(p) + ":thumb"));
    settle(*store, std::string(p) + ":thumb");
  }
  std::filesystem::remove(final_file_path(f.root, sha256_hex("a:thumb"), false));
  // Opening with trunc empties the file, and the temporary stream closes it at once. An empty file
  // must count as unusable, just like the missing one.
  std::ofstream(final_file_path(f.root, sha256_hex("b:thumb"), false), std::ios::trunc);
  store->index_replace({});  // the row lookup path, not only the index, must notice
  for (const char* p : {"a", "b"}) {
    auto r = resolve_cached_media(store, image(p, server.url(std::string("/") + p)));
    EXPECT_EQ(r.status, ResolutionStatus::Miss) << p;
    EXPECT_FALSE(r.local_path);
    // Waits for the second event of the key; the first came from the original download.
    ASSERT_TRUE(f.sink->wait_for(std::string(p) + ":thumb", 2)) << p;
  }
  // One request for the original download and one for the repeat.
  EXPECT_EQ(server.hits("/a"), 2);
  EXPECT_EQ(server.hits("/b"), 2);
}

TEST(Resolve, ADownloadWaitingForAPermitCountsAsInFlight) {
  LoopbackHttpServer server;
  auto held = ok_body("v");
  // All three downloads stay open, so the two that hold a permit cannot give it back before the
  // test releases the server.
  held.hold = true;
  for (int i = 0; i < 3; ++i) server.route("/v" + std::to_string(i), held);
  StoreFixture f;
  auto store = f.open();
  for (int i = 0; i < 3; ++i)
    resolve_cached_media(store, image("v" + std::to_string(i), server.url("/v" + std::to_string(i)), {}, "video"));
  // The downloads start on other threads, so the test polls for up to 200 rounds of 5 ms until one
  // of them is queued.
  for (int i = 0; i < 200 && store->video_permits().waiting() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(store->video_permits().waiting(), 1u);  // two video permits
  EXPECT_EQ(resolve_cached_media(store, image("v2", server.url("/v2"), {}, "video")).status, ResolutionStatus::Miss);
  // Asking again for a key that is already in flight must not put a second waiter in the queue.
  EXPECT_EQ(store->video_permits().waiting(), 1u);
  server.release();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.sink->wait_for("v" + std::to_string(i) + ":thumb"));
  // The repeated request did not lead to a second fetch.
  EXPECT_EQ(server.hits("/v2"), 1);
  const std::string hash = sha256_hex("v0:thumb");
  // The stored path is the full path below the videos folder, with the video extension.
  EXPECT_EQ(f.text("SELECT local_path FROM media_cache WHERE normalized_path = 'v0'"),
            final_file_path(f.root, hash, true).string());
}

TEST(Download, ItemsWhoseKeysJoinAlikeShareOneFileAndTheSecondRowIsRefused) {
  LoopbackHttpServer server;
  server.route("/one", ok_body("one"));
  server.route("/two", ok_body("two"));
  StoreFixture f;
  auto store = f.open();
  // Path "a:b" with variant "c" and, further down, path "a" with variant "b:c" both join to
  // "a:b:c", so they share one hash and one file name.
  spawn_download_deduplicated(store, MediaRequest{"a:b", "c", "image", {}, server.url("/one")});
  auto first = f.sink->wait_for("a:b:c");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "media-cached");
  // Without this wait the second item could be taken for a duplicate of the first, and no second
  // event would come.
  settle(*store, "a:b:c");
  spawn_download_deduplicated(store, MediaRequest{"a", "b:c", "image", {}, server.url("/two")});
  auto second = f.sink->wait_for("a:b:c", 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, "media-cache-error");
  // The identity column is unique, so the second item fails on its row instead of overwriting the
  // first item's file.
  EXPECT_NE(second->text.find("UNIQUE constraint failed: media_cache.sha256_identity"), std::string::npos)
      << second->text;
}

TEST(Download, SlowDownloadsHoldNoBlockingPoolThread) {
  LoopbackHttpServer server;
  // Four bodies that arrive slowly, against a pool of two blocking threads.
  auto slow = ok_body(std::string(1000, 's'));
  slow.drip = std::chrono::milliseconds(300);  // about three seconds per body
  for (int i = 0; i < 4; ++i) server.route("/slow" + std::to_string(i), slow);
  StoreFixture f;
  // A pool as small as the downloads are many: a download that held a thread would starve it.
  f.runtime = std::make_unique<brenvik::rt::Runtime>(brenvik::rt::Runtime::Options{.workers = 2, .blocking_threads = 2});
  // Opened after the runtime was replaced, because the store keeps a reference to the runtime it
  // is given.
  auto store = f.open();
  for (int i = 0; i < 4; ++i) spawn_download_deduplicated(store, image("slow" + std::to_string(i), server.url("/slow" + std::to_string(i))));
  // Waits until two of the downloads have reached the server, so that they are really under way
  // when the blocking work is queued.
  for (int i = 0; i < 400 && server.hits("/slow0") + server.hits("/slow1") < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // A command's blocking work must run while every download is still arriving.
  auto ended_before = f.runtime->run_blocking([&] { return f.sink->events().size(); });
  // The time limit is generous and only guards against hanging; the check below does the real
  // work.
  ASSERT_EQ(ended_before.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // No event yet means the blocking work ran before any download had ended. Had two downloads held
  // both threads, it would have run only after one of them was done.
  EXPECT_EQ(ended_before.get(), 0u);

  for (int i = 0; i < 4; ++i) {
    auto ev = f.sink->wait_for("slow" + std::to_string(i) + ":thumb");
    ASSERT_TRUE(ev) << i;
    // The blocking work in between did not disturb the downloads: all four still finish.
    EXPECT_EQ(ev->name, "media-cached") << ev->text;
  }
}
