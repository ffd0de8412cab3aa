// Deduplicated background downloads of media items into the cache.
//
// At most one download per identity key runs or waits at a time; at most 6 image and 2 video
// downloads hold a permit at once, the others wait in order of arrival without holding a thread.
// The transfer and its file work run on the runtime's blocking pool. A download reports only through
// the database row, the in-memory index, the cached file, the log and the store's MediaEventSink.
#pragma once

#include <memory>
#include <string>

#include "brenvik/media_core/store.h"

namespace brenvik::media {

// Starts a download for the request unless its key is already in flight. Returns at once.
void spawn_download_deduplicated(const std::shared_ptr<MediaStore>& store, MediaRequest request);

// The body of one download, run while holding its kind's permit (released inside).
void download_task(const std::shared_ptr<MediaStore>& store, const MediaRequest& request, const std::string& key);

}  // namespace brenvik::media
