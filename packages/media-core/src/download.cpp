/*
 * Downloads one media file per key: spawn_download_deduplicated claims the key and waits for a
 * permit, download_task prepares the paths and the 'downloading' row and starts the transfer, and
 * Download::complete renames the file, writes the row and informs the index and the sink. Failures
 * after the permit is granted go through Download::fail. Key and permit stay held after
 * download_task returns, so a download has to end in complete or fail, which give both back.
 */
#include "brenvik/media_core/download.h"

#include <system_error>

#include "brenvik/logging/log.h"
#include "brenvik/media_core/paths.h"
#include "http_fetch.h"

namespace brenvik::media {
namespace {

constexpr const char* kTarget = "brenvik_media_core::download";

struct DownloadFailure {
  std::string text;
  bool remove_temp = false;
};

// On conflict only the state and path change, so a row that was cached keeps its old size. The
// update trigger takes that size off the totals now and adds the new one when the row turns
// 'cached' again: 500 bytes out, later 700 in.
void upsert_downloading_row(CacheDb& cache, const MediaRequest& r, const std::string& local_path,
                            const std::string& hash) {
  cache.run([&](sqlite3* db) {
    Stmt(db,
         "INSERT INTO media_cache (normalized_path, variant, media_type, local_path, sha256_identity, status) "
         "VALUES (?, ?, ?, ?, ?, 'downloading') ON CONFLICT(normalized_path, variant) DO UPDATE SET "
         "status = 'downloading', local_path = excluded.local_path")
        .bind(1, r.normalized_path)
        .bind(2, r.variant)
        .bind(3, r.media_type)
        .bind(4, local_path)
        .bind(5, hash)
        .run();
  });
}

// Inserts or overwrites, so it also works if the 'downloading' row was deleted during the
// transfer. Success clears the failure count and time.
std::int64_t upsert_cached_row(CacheDb& cache, const MediaRequest& r, const std::string& local_path,
                               const std::string& hash, std::int64_t size, const char* mime) {
  return cache.run([&](sqlite3* db) {
    Stmt s(db,
           "INSERT INTO media_cache (normalized_path, variant, media_type, local_path, sha256_identity, size_bytes, "
           "mime_type, version, remote_url, status, last_accessed_at, last_verified_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'cached', unixepoch(), unixepoch()) "
           "ON CONFLICT(normalized_path, variant) DO UPDATE SET local_path = excluded.local_path, "
           "sha256_identity = excluded.sha256_identity, size_bytes = excluded.size_bytes, "
           "mime_type = excluded.mime_type, version = excluded.version, remote_url = excluded.remote_url, "
           "status = 'cached', failed_attempts = 0, last_failed_at = NULL, last_accessed_at = unixepoch(), "
           "last_verified_at = unixepoch() RETURNING id");
    s.bind(1, r.normalized_path)
        .bind(2, r.variant)
        .bind(3, r.media_type)
        .bind(4, local_path)
        .bind(5, hash)
        .bind(6, size)
        .bind(7, std::string_view(mime))
        .bind(8, r.version)
        .bind(9, r.remote_url);
    if (!s.step()) throw DbError("upsert returned no row");
    // The id is read while the statement still stands on the returned row; run() then finishes the
    // statement.
    std::int64_t id = s.int64(0);
    s.run();
    return id;
  });
}

// Both uses of failed_attempts see the value before the update: 0 becomes 1 and 'pending', 2
// becomes 3 and 'failed'. A row still 'cached', as when a request has no remote URL, is left
// alone, and a missing row is not created.
void record_download_failure(CacheDb& cache, const MediaRequest& r) {
  cache.run([&](sqlite3* db) {
    Stmt(db,
         "UPDATE media_cache SET failed_attempts = failed_attempts + 1, last_failed_at = unixepoch(), "
         "status = CASE WHEN failed_attempts + 1 >= 3 THEN 'failed' ELSE 'pending' END "
         "WHERE normalized_path = ? AND variant = ? AND status != 'cached'")
        .bind(1, r.normalized_path)
        .bind(2, r.variant)
        .run();
  });
}

}  // namespace

void spawn_download_deduplicated(const std::shared_ptr<MediaStore>& store, MediaRequest request) {
  std::string key = download_key(request.normalized_path, request.variant);
  // A second request for a key in flight ends here without an event of its own; the running
  // download reports under the same key.
  if (!store->begin_in_flight(key)) return;
  // The type is read before request is moved into the callback; anything but "video" counts as an
  // image.
  Permits& permits = request.media_type == "video" ? store->video_permits() : store->image_permits();
  permits.acquire([store, request = std::move(request), key = std::move(key)] { download_task(store, request, key); });
}

namespace {

// One download from its permit to its end; shared by the starting call and the transfer's completion.
struct Download {
  std::shared_ptr<MediaStore> store;
  MediaRequest r;
  std::string key;
  std::filesystem::path temp;
  std::filesystem::path final_path;
  std::string hash;

  bool video() const { return r.media_type == "video"; }
  Permits& permits() const { return video() ? store->video_permits() : store->image_permits(); }

  // The key leaves flight last, after the failure is stored and reported, so a new attempt for it
  // cannot start before that. temp is empty when the failure came before the paths were made.
  void fail(const DownloadFailure& failure) {
    if (failure.remove_temp && !temp.empty()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
    }
    permits().release();
    std::string message = "brenvik-media: download failed for " + r.normalized_path + ": " + failure.text;
    log::warn(kTarget, message);
    try {
      record_download_failure(store->db(), r);
    } catch (const std::exception&) {
      // the failure is reported below either way
    }
    store->sink().media_cache_error(key, message);
    store->end_in_flight(key);
  }

  // Runs on the HTTP client's thread once the body is in the temporary file: one rename and one
  // row write, then the permit goes to the next download.
  void complete(const FetchOutcome& outcome) {
    try {
      if (outcome.error) throw DownloadFailure{*outcome.error, true};
      if (outcome.bytes == 0) throw DownloadFailure{"Empty response for " + *r.remote_url, true};
      std::error_code ec;
      // The temporary file is complete and closed by now, so a partial body never appears under
      // the final path.
      std::filesystem::rename(temp, final_path, ec);
      if (ec) throw DownloadFailure{ec.message()};  // the temp file stays for the maintenance sweep
      const std::string local_path = final_path.string();
      std::int64_t id = 0;
      try {
        id = upsert_cached_row(store->db(), r, local_path, hash, outcome.bytes, video() ? "video/mp4" : "image/webp");
      } catch (const std::exception& e) {
        throw DownloadFailure{e.what()};
      }
      // The index comes first, so that a listener reacting to media_cached finds the entry.
      store->index_insert(key, IndexEntry{r.version, local_path, id, false});
      store->sink().media_cached(key, store->url_for(local_path, r.version));
      permits().release();
      store->end_in_flight(key);
    } catch (const DownloadFailure& failure) {
      fail(failure);
    } catch (const std::exception& e) {
      fail(DownloadFailure{e.what(), true});
    }
  }
};

}  // namespace

void download_task(const std::shared_ptr<MediaStore>& store, const MediaRequest& request, const std::string& key) {
  // Shared ownership, because the completion callback outlives this call.
  auto d = std::make_shared<Download>(Download{store, request, key, {}, {}, {}});
  try {
    const MediaRequest& r = d->r;
    if (!r.remote_url || r.remote_url->empty()) throw DownloadFailure{"No remote URL"};
    // The hash is taken from path and variant, not from content or version, so a new version of a
    // file keeps the same identity.
    d->hash = sha256_hex(download_key(r.normalized_path, r.variant));
    d->final_path = final_file_path(store->media_root(), d->hash, d->video());
    d->temp = temp_file_path(store->media_root(), d->hash);
    if (!d->final_path.has_parent_path()) throw DownloadFailure{"bad cache path"};
    try {
      // Neither opening the temporary file nor the rename makes a missing folder.
      std::filesystem::create_directories(d->final_path.parent_path());
      std::filesystem::create_directories(store->media_root() / "temp");
    } catch (const std::filesystem::filesystem_error& e) {
      throw DownloadFailure{e.code().message()};
    }
    try {
      upsert_downloading_row(store->db(), r, d->final_path.string(), d->hash);
    } catch (const std::exception& e) {
      throw DownloadFailure{e.what()};
    }
    // One file may be as large as the whole limit of its type; the transfer fails for a larger
    // one.
    const std::int64_t limit = d->video() ? store->limits().video_limit_bytes : store->limits().image_limit_bytes;
    // The transfer holds no thread of the blocking pool: this call returns once it is started.
    fetch_to_file(*r.remote_url, limit, d->temp,
                  {store->options().connect_timeout_seconds, store->options().read_timeout_seconds,
                   store->options().ca_file, store->options().ca_origin},
                  [d](FetchOutcome outcome) { d->complete(outcome); });
  } catch (const DownloadFailure& failure) {
    d->fail(failure);
  } catch (const std::exception& e) {
    // Anything unforeseen still ends the download properly: permit back, key out of flight.
    d->fail(DownloadFailure{e.what(), true});
  }
}

}  // namespace brenvik::media
