// Deduplicated background downloads of media items into the cache.
//
// At most one download per identity key runs or waits at a time; at most 6 image and 2 video
// downloads hold a permit at once, the others wait in order of arrival without holding a thread.
// The preparation (folders, the 'downloading' row) runs on the runtime's blocking pool; the transfer
// runs on the program's HTTP client thread and holds no pool thread, and its completion (rename, the
// 'cached' row) runs there too. A download reports only through the database row, the in-memory
// index, the cached file, the log and the store's MediaEventSink.
#pragma once

#include <memory>
#include <string>

#include "brenvik/media_core/store.h"

namespace brenvik::media {

// Starts a download for the request unless its key is already in flight. Returns at once.
void spawn_download_deduplicated(const std::shared_ptr<MediaStore>& store, MediaRequest request);

// Starts one download while holding its kind's permit and returns once its transfer is started; the
// permit is released when the download ends.
void download_task(const std::shared_ptr<MediaStore>& store, const MediaRequest& request, const std::string& key);

}  // namespace brenvik::media
