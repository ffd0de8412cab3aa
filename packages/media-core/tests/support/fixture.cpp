/*
 * Gives the tests a throwaway store and ways to look inside it. The sink keeps events under a
 * mutex, so a test thread can wait for what runtime threads report. The fixture owns the
 * directory, clock, runtime and store; open() must come before the SQL helpers, which go through
 * the store's database.
 */
#include "fixture.h"

#include <fstream>
#include <random>

#include "brenvik/media_core/sqlite.h"

namespace brenvik::media::testing {

void RecordingSink::media_cached(const std::string& key, const std::string& url) {
  std::lock_guard lock(mutex_);
  events_.push_back({"media-cached", key, url});
  cv_.notify_all();
}

void RecordingSink::media_cache_error(const std::string& key, const std::string& error) {
  std::lock_guard lock(mutex_);
  events_.push_back({"media-cache-error", key, error});
  cv_.notify_all();
}

std::vector<SinkEvent> RecordingSink::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

// Counting starts at one and covers events recorded before the call, so an event that arrives
// early is not lost. A timeout gives an empty result.
std::optional<SinkEvent> RecordingSink::wait_for(const std::string& key, std::size_t nth,
                                                 std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<SinkEvent> found;
  // Each wake-up rescans from the start under the lock, so the count begins again at zero.
  cv_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const auto& e : events_)
      if (e.key == key && ++seen == nth) {
        found = e;
        return true;
      }
    return false;
  });
  return found;
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("brenvik-media-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Creates missing parent folders and replaces existing content, so size 0 empties a file.
void write_file(const std::filesystem::path& p, std::size_t size, char fill) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  std::string data(size, fill);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

StoreFixture::StoreFixture()
    : root(dir.path() / "cache" / "brenvik_media"),
      db_path(dir.path() / "data" / "media_cache.db"),
      now(std::make_shared<std::atomic<std::int64_t>>(
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
              .count())),
      runtime(std::make_unique<rt::Runtime>(rt::Runtime::Options{.workers = 2, .blocking_threads = 12})) {}

StoreFixture::~StoreFixture() {
  // The runtime stops first, while the store its tasks may be using still exists.
  runtime->shutdown();
  store.reset();
}

std::shared_ptr<MediaStore> StoreFixture::open() {
  MediaStoreOptions options;
  // The lambda shares ownership of the clock, so it stays valid for as long as the store keeps it,
  // and a new time is seen at the next read.
  options.now_seconds = [clock = now] { return clock->load(); };
  store = open_media_store(*runtime, root, db_path, std::string("brenvik-media://localhost"), sink, options);
  return store;
}

void StoreFixture::exec(const std::string& sql) {
  store->db().run([&](sqlite3* db) { exec_script(db, sql.c_str()); });
}

std::int64_t StoreFixture::scalar(const std::string& sql) {
  return store->db().run([&](sqlite3* db) {
    Stmt s(db, sql);
    if (!s.step()) throw DbError("no row: " + sql);
    // NULL becomes -1, which sets an aggregate such as max() over no rows apart from a real 0.
    return s.is_null(0) ? std::int64_t{-1} : s.int64(0);
  });
}

std::string StoreFixture::text(const std::string& sql) {
  return store->db().run([&](sqlite3* db) {
    Stmt s(db, sql);
    if (!s.step()) throw DbError("no row: " + sql);
    return s.text(0);
  });
}

}  // namespace brenvik::media::testing
