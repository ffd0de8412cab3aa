/*
 * Runs the media commands end to end on a fake application, with a store in a temporary folder,
 * downloads from a loopback HTTP server and the events a page would receive. App registers the
 * commands but leaves setup_media_cache to each test, because some tests first put a folder in the
 * database's place. Other tests cover the event sink alone and the log lines of a failed setup.
 * Downloads finish on other threads, so the tests wait for events or poll with a bound before they
 * check the outcome.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/logging/log.h"
#include "brenvik/media_commands/commands.h"
#include "brenvik/media_commands/event_sink.h"
#include "brenvik/media_commands/scheme.h"
#include "brenvik/media_commands/setup.h"
#include "brenvik/media_core/paths.h"
#include "fixture.h"
#include "http_server.h"

using namespace brenvik;
using namespace brenvik::media;
using brenvik::ipc::Json;
using brenvik::ipc::testing::FakeApp;
using brenvik::media::testing::LoopbackHttpServer;
using brenvik::media::testing::ok_body;
using brenvik::media::testing::TempDir;

namespace {

// Used to try each command with the cache disabled; a command added to register_media_commands
// belongs here too.
const char* const kMediaCommands[] = {
    "resolve_media",     "resolve_media_many", "preload_media",     "get_cache_usage",
    "get_cache_health",  "get_cache_limits",   "update_cache_limits", "clear_image_cache",
    "clear_video_cache", "clear_cache",        "cleanup_cache",     "verify_cache_integrity"};

// Members are destroyed in reverse order, so dir, declared first, is removed only after the
// fixture has let go of the application.
struct App {
  TempDir dir;
  std::shared_ptr<FakeApp> app = FakeApp::create();
  ipc::CommandTable table;
  MediaCacheSettings settings;

  App() {
    register_media_commands(table);
    // Neither this folder nor the one for the database is created here, so a setup that succeeds
    // has coped with both missing.
    settings.media_root = dir.path() / "cache" / "brenvik_media";
    settings.db_path = dir.path() / "data" / "media_cache.db";
  }
  ipc::testing::Answer call(const std::string& name, Json args = Json::object()) {
    return app->call(table, name, std::move(args));
  }
};

// Builds the object form of a request. Without a version the key is left out, not sent as null.
// The cache key that results is the path and the variant, as in "p/q.webp:thumb".
Json request(const std::string& path, const std::string& url, std::optional<int> version = std::nullopt) {
  Json r{{"normalizedPath", path}, {"variant", "thumb"}, {"mediaType", "image"}, {"remoteUrl", url}};
  if (version) r["version"] = *version;
  return r;
}

}  // namespace

TEST(MediaCommands, AMissDownloadsAndReachesThePageThenHits) {
  LoopbackHttpServer server;
  server.route("/p.webp", ok_body("picture"));
  App a;
  ASSERT_TRUE(setup_media_cache(a.app, a.settings));
  // Version 2 comes back as "?v=2" at the end of the local URL.
  auto req = request("p/q.webp", server.url("/p.webp"), 2);

  auto miss = a.call("resolve_media", {{"req", req}});
  ASSERT_TRUE(miss.ok) << miss.value;
  // The miss does not wait for the download: it carries the remote URL and no local path, and the
  // event below tells when the file is there.
  EXPECT_EQ(miss.value, (Json{{"localPath", nullptr}, {"remoteUrl", server.url("/p.webp")}, {"status", "miss"}}));
  auto cached = a.app->wait_event("media-cached", std::chrono::seconds(20));
  ASSERT_TRUE(cached);
  // The file is named after the hash of the cache key and lies in a folder named after the hash's
  // first two characters.
  const std::string hash = sha256_hex("p/q.webp:thumb");
  const std::string url = "brenvik-media://localhost/images/" + hash.substr(0, 2) + "/" + hash + ".webp?v=2";
  EXPECT_EQ(*cached, (Json{{"key", "p/q.webp:thumb"}, {"localUrl", url}}));

  Json hit;
  // Tries up to 200 times with 5 ms between, about a second in all, so a hit that does not come
  // fails the check below instead of hanging the test.
  for (int i = 0; i < 200; ++i) {  // the download leaves the in-flight set just after its event
    hit = a.call("resolve_media", {{"req", req}}).value;
    if (hit["status"] == "hit") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(hit, (Json{{"localPath", url}, {"remoteUrl", nullptr}, {"status", "hit"}}));

  // What the page then loads through the scheme.
  auto served = serve_media_request(a.settings.media_root, {url.substr(std::string("brenvik-media://localhost").size()), {}});
  // The path passed in still ends in "?v=2", which the scheme cuts off before it looks for the
  // file.
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "picture");

  // The second request uses the array form (path, variant, type) and has no URL. It is answered as
  // a miss like any other, and its failure arrives later as the error event checked at the end.
  auto many = a.call("resolve_media_many", {{"requests", Json::array({req, Json::array({"x", "y", "video"})})}});
  ASSERT_TRUE(many.ok) << many.value;
  EXPECT_EQ(many.value[0]["status"], "hit");
  EXPECT_EQ(many.value[1]["status"], "miss");
  EXPECT_EQ(a.call("resolve_media_many", {{"requests", Json::array()}}).value, Json::array());
  EXPECT_EQ(a.call("preload_media", {{"requests", Json::array({req})}}).value, nullptr);
  auto error = a.app->wait_event("media-cache-error", std::chrono::seconds(20));
  ASSERT_TRUE(error);
  // The text names only the path, "x", while the key field holds path and variant, "x:y".
  EXPECT_EQ(*error, (Json{{"error", "brenvik-media: download failed for x: No remote URL"}, {"key", "x:y"}}));
}

// A hit from the index is answered on the thread the page's message arrived on, before dispatch
// returns; anything that needs the database or a download goes on to the blocking pool.
TEST(MediaCommands, IndexHitsAreAnsweredOnTheCallingThreadAndTheRestLater) {
  LoopbackHttpServer server;
  server.route("/p.webp", ok_body("picture"));
  App a;
  ASSERT_TRUE(setup_media_cache(a.app, a.settings));
  auto req = request("p/q.webp", server.url("/p.webp"), 2);
  auto first = a.call("resolve_media", {{"req", req}});
  EXPECT_EQ(first.value["status"], "miss");
  // Nothing is cached yet, so the index has no answer and the call goes through the pool.
  EXPECT_FALSE(first.answered_on_calling_thread);
  ASSERT_TRUE(a.app->wait_event("media-cached", std::chrono::seconds(20)));

  ipc::testing::Answer hit;
  for (int i = 0; i < 200; ++i) {
    hit = a.call("resolve_media", {{"req", req}});
    if (hit.value["status"] == "hit") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(hit.value["status"], "hit");
  // The same command with the same argument now answers inline, so the thread depends on the index
  // and not on how the command was registered.
  EXPECT_TRUE(hit.answered_on_calling_thread);

  // The file went missing behind the index's back: the row decides, off the calling thread.
  const std::string hash = sha256_hex("p/q.webp:thumb");
  // Removes the file alone and leaves the index and the database as they are. The index hit
  // depends on the file's metadata, so the next call cannot be answered inline.
  std::filesystem::remove(a.settings.media_root / "images" / hash.substr(0, 2) / (hash + ".webp"));
  auto gone = a.call("resolve_media", {{"req", req}});
  EXPECT_EQ(gone.value["status"], "miss");
  EXPECT_FALSE(gone.answered_on_calling_thread);

  // Argument and state failures still answer the page.
  auto bad = a.call("resolve_media", {{"req", 5}});
  EXPECT_FALSE(bad.ok);
  // A number is no form of a request. The check stops before the reader's own wording, which
  // follows this prefix.
  EXPECT_TRUE(bad.value.get<std::string>().starts_with("invalid args `req` for command `resolve_media`")) << bad.value;
}

TEST(MediaCommands, UsageHealthLimitsClearingAndChecks) {
  App a;
  ASSERT_TRUE(setup_media_cache(a.app, a.settings));
  // With nothing cached the counts and sizes are 0, but the two access times are null, as there is
  // no entry to take them from.
  EXPECT_EQ(a.call("get_cache_usage").value,
            (Json{{"imageSizeBytes", 0}, {"videoSizeBytes", 0}, {"imageCount", 0}, {"videoCount", 0},
                  {"totalSizeBytes", 0}, {"oldestAccessedAt", nullptr}, {"newestAccessedAt", nullptr}}));
  EXPECT_EQ(a.call("get_cache_health").value,
            (Json{{"failedEntries", 0}, {"corruptedEntries", 0}, {"pendingEntries", 0}, {"status", "healthy"}}));
  // The limits a new database starts with: 250 MiB for images (250 * 1048576 = 262144000) and 500
  // MiB for videos.
  EXPECT_EQ(a.call("get_cache_limits").value, (Json{{"imageLimitBytes", 262144000}, {"videoLimitBytes", 524288000}}));

  // One byte is above zero, so the call succeeds, and the next read shows both limits raised to
  // their minimums, 50 MiB and 100 MiB.
  EXPECT_EQ(a.call("update_cache_limits", {{"limits", {{"imageLimitBytes", 1}, {"videoLimitBytes", 1}}}}).value, nullptr);
  EXPECT_EQ(a.call("get_cache_limits").value, (Json{{"imageLimitBytes", 52428800}, {"videoLimitBytes", 104857600}}));
  // One byte above each minimum, so the values must come back unchanged. They are sent as an
  // array, images first, which shows that the limits are read in that form as well.
  EXPECT_TRUE(a.call("update_cache_limits", {{"limits", Json::array({52428801, 104857601})}}).ok);
  EXPECT_EQ(a.call("get_cache_limits").value, (Json{{"imageLimitBytes", 52428801}, {"videoLimitBytes", 104857601}}));

  for (const char* name : {"clear_image_cache", "clear_video_cache", "clear_cache", "cleanup_cache"})
    EXPECT_EQ(a.call(name).value, nullptr) << name;
  EXPECT_EQ(a.call("verify_cache_integrity").value,
            (Json{{"checked", 0}, {"missing", 0}, {"corrupted", 0}, {"repaired", 0}}));

  // The limits outlive a restart.
  App b;
  // A second application on the same media root and database stands in for the restart, while the
  // first one is still alive. The folder b made for itself goes unused.
  b.settings = a.settings;
  ASSERT_TRUE(setup_media_cache(b.app, b.settings));
  EXPECT_EQ(b.call("get_cache_limits").value, (Json{{"imageLimitBytes", 52428801}, {"videoLimitBytes", 104857601}}));
}

TEST(MediaCommands, MalformedArgumentsAreRejectedWithTheArgumentError) {
  App a;
  ASSERT_TRUE(setup_media_cache(a.app, a.settings));
  // The lowest 64-bit number is written as a subtraction because 9223372036854775808 does not fit
  // a signed literal, and the minus would apply only afterwards. That case has two bad limits and
  // expects the image one to be named.
  struct Case {
    const char* command;
    Json args;
    // Cases that end at the colon leave out the JSON reader's wording; the cases with a count of
    // zero or less spell out the message in full.
    const char* prefix;
  } cases[] = {
      {"resolve_media", Json::object(), "invalid args `req` for command `resolve_media`: "},
      {"resolve_media", {{"req", {{"normalizedPath", "p"}, {"variant", "v"}, {"mediaType", "image"}, {"version", 1.5}}}},
       "invalid args `req` for command `resolve_media`: "},
      {"resolve_media_many", {{"requests", {{"a", 1}}}}, "invalid args `requests` for command `resolve_media_many`: "},
      {"preload_media", {{"requests", Json::array({5})}}, "invalid args `requests` for command `preload_media`: "},
      {"update_cache_limits", {{"limits", {{"imageLimitBytes", 1}}}},
       "invalid args `limits` for command `update_cache_limits`: "},
      {"update_cache_limits", {{"limits", {{"imageLimitBytes", -1}, {"videoLimitBytes", 104857600}}}},
       "invalid args `limits` for command `update_cache_limits`: imageLimitBytes must be more than 0 bytes, found -1"},
      {"update_cache_limits", {{"limits", {{"imageLimitBytes", 52428800}, {"videoLimitBytes", 0}}}},
       "invalid args `limits` for command `update_cache_limits`: videoLimitBytes must be more than 0 bytes, found 0"},
      {"update_cache_limits", {{"limits", Json::array({-9223372036854775807LL - 1, -1})}},
       "invalid args `limits` for command `update_cache_limits`: imageLimitBytes must be more than 0 bytes, found "
       "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    auto answer = a.call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command;
    // rfind with position 0 looks only at the start of the text: 0 means it begins with the
    // prefix, and any other outcome is npos.
    EXPECT_EQ(answer.value.get<std::string>().rfind(c.prefix, 0), 0u) << answer.value;
  }
  // A refused update leaves the limits in force as they were.
  EXPECT_EQ(a.call("get_cache_limits").value, (Json{{"imageLimitBytes", 262144000}, {"videoLimitBytes", 524288000}}));
}

TEST(MediaCommands, AnUnopenableCacheDisablesOnlyTheMediaCommands) {
  App a;
  std::filesystem::create_directories(a.settings.db_path);  // a folder where the database file should be
  EXPECT_FALSE(setup_media_cache(a.app, a.settings));
  // A command that needs no store, added to show that the rest of the table still works after the
  // failed setup.
  a.table.add("get_device_info", ipc::Runs::Inline, [](ipc::Invoke&) { return Json{{"os", "Linux"}}; });
  for (const char* name : kMediaCommands) {
    // One set of arguments serves the whole list. update_cache_limits gets no "limits" here and
    // still reports the missing state, because the store is looked up before the arguments. For
    // the same reason the URL is never contacted.
    auto answer = a.call(name, {{"req", request("p", "http://127.0.0.1:1/x")}, {"requests", Json::array()}});
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value, std::string("state not managed for field `state` on command `") + name +
                                "`. You must register the state with the application before using this command");
  }
  EXPECT_TRUE(a.call("get_device_info").ok);

  // The scheme does not need the store: files already in the media root are still served.
  brenvik::media::testing::write_file(a.settings.media_root / "images" / "ab" / "x.webp", 4);
  EXPECT_EQ(serve_media_request(a.settings.media_root, {"/images/ab/x.webp", {}}).status, 200);
}

TEST(MediaEventSink, EmitsBothEventsToEveryWindowAndOutlivesTheApplication) {
  auto app = FakeApp::create();
  // The sink keeps only a weak reference, so the reset at the end can drop the application while
  // the sink lives on.
  AppMediaEventSink sink(app);
  sink.media_cached("p/q.webp:thumb", "brenvik-media://localhost/images/ab/x.webp");
  sink.media_cache_error("p/q.webp:thumb", "brenvik-media: download failed for p/q.webp: boom");
  auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  // An empty target means the event is addressed to every window.
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].event, "media-cached");
  EXPECT_EQ(events[0].payload,
            (Json{{"key", "p/q.webp:thumb"}, {"localUrl", "brenvik-media://localhost/images/ab/x.webp"}}));
  EXPECT_EQ(events[1].event, "media-cache-error");
  EXPECT_EQ(events[1].payload,
            (Json{{"error", "brenvik-media: download failed for p/q.webp: boom"}, {"key", "p/q.webp:thumb"}}));
  app.reset();
  sink.media_cached("k", "u");  // no application, no window: nothing happens
}

// Covers the two ways to fail in turn, a store that cannot be opened and directories that cannot
// be resolved, and reads both lines back from one log file. The file output therefore has to be
// set up before the first failure.
TEST(MediaSetup, EachWayOfFailingWritesItsErrorLine) {
  TempDir logs;
  brenvik::log::init_file_output(logs.path(), "test.log");
  App a;
  std::filesystem::create_directories(a.settings.db_path);
  EXPECT_FALSE(setup_media_cache(a.app, a.settings));

  // Neither an override, an XDG folder nor a home: the directories cannot be resolved.
  std::vector<std::pair<const char*, std::string>> saved;
  // Taking away the cache directory is enough: default_media_cache_settings asks for it first and
  // gives nullopt as soon as the lookup throws.
  for (const char* var : {"BRENVIK_CACHE_DIR", "XDG_CACHE_HOME", "HOME"}) {
    // The value is copied into a string before unsetenv, after which the pointer from getenv may
    // no longer be valid. A variable that was not set is not saved, and so stays unset.
    if (const char* v = std::getenv(var)) saved.emplace_back(var, v);
    ::unsetenv(var);
  }
  App b;
  // Called without settings, so that the defaults are looked up in the stripped environment.
  EXPECT_FALSE(setup_media_cache(b.app));
  // The environment belongs to the whole process, so it is put back before anything can leave the
  // test early; the ASSERT further down would skip it.
  for (const auto& [var, value] : saved) ::setenv(var, value.c_str(), 1);
  // The sink is global and would otherwise keep pointing into a folder that is deleted when the
  // test ends.
  brenvik::log::close_file_output();

  std::ifstream in(logs.path() / "test.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  const auto failed = log.find("[brenvik_desktop_core::media][ERROR] brenvik-media: failed to open cache: ");
  // Has to be an ASSERT, because the position found is where the next search starts. The text
  // between the two parts comes from the exception, so it is not pinned.
  ASSERT_NE(failed, std::string::npos) << log;
  EXPECT_NE(log.find("; media cache disabled", failed), std::string::npos);
  EXPECT_NE(log.find("[brenvik_desktop_core::media][ERROR] brenvik-media: no cache/data dir; media cache disabled"),
            std::string::npos)
      << log;
}
