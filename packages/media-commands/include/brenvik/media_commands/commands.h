// The pages' twelve media commands: resolve_media, resolve_media_many, preload_media,
// get_cache_usage, get_cache_health, get_cache_limits, update_cache_limits, clear_image_cache,
// clear_video_cache, clear_cache, cleanup_cache and verify_cache_integrity.
//
// Each takes the managed MediaStore as its injected `state` and is rejected with the command layer's
// state-not-managed text when the media cache is disabled. Bodies run on the runtime's blocking pool;
// failures answer the error's text.
#pragma once

#include "brenvik/ipc/command_table.h"

namespace brenvik::media {

void register_media_commands(ipc::CommandTable& table);

}  // namespace brenvik::media
