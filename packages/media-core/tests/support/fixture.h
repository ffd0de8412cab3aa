// Store fixtures for the media cache's tests: a temporary folder, a runtime, a recording event sink
// and a clock the test sets.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brenvik/media_core/event_sink.h"
#include "brenvik/media_core/store.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::media::testing {

struct SinkEvent {
  std::string name;  // "media-cached" or "media-cache-error"
  std::string key;
  std::string text;  // the local URL or the error
};

class RecordingSink : public MediaEventSink {
 public:
  void media_cached(const std::string& key, const std::string& url) override;
  void media_cache_error(const std::string& key, const std::string& error) override;
  std::vector<SinkEvent> events();
  // Waits for the n-th event of the key (counting from 1).
  std::optional<SinkEvent> wait_for(const std::string& key, std::size_t nth = 1,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<SinkEvent> events_;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes a file of `size` bytes (creating its folders).
void write_file(const std::filesystem::path& p, std::size_t size, char fill = 'x');

struct StoreFixture {
  StoreFixture();
  ~StoreFixture();
  std::shared_ptr<MediaStore> open();

  TempDir dir;
  std::filesystem::path root;
  std::filesystem::path db_path;
  std::shared_ptr<std::atomic<std::int64_t>> now;  // the store's clock, Unix seconds
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::unique_ptr<rt::Runtime> runtime;
  std::shared_ptr<MediaStore> store;

  // Statements against the store's database, for arranging and checking rows.
  void exec(const std::string& sql);
  std::int64_t scalar(const std::string& sql);
  std::string text(const std::string& sql);
};

}  // namespace brenvik::media::testing
