/*
 * Opens the media store, starts its background work and publishes it as managed state, or logs one
 * Error line and leaves the cache off. Publishing comes last, so the commands find a store only
 * once it is open.
 */
#include "brenvik/media_commands/setup.h"

#include "brenvik/logging/log.h"
#include "brenvik/media_commands/event_sink.h"
#include "brenvik/media_core/store.h"
#include "brenvik/platform/app_dirs.h"

namespace brenvik::media {
namespace {
constexpr const char* kTarget = "brenvik_desktop_core::media";
}

std::optional<MediaCacheSettings> default_media_cache_settings() {
  try {
    MediaCacheSettings s;
    s.media_root = platform::cache_dir() / "brenvik_media";
    s.db_path = platform::data_dir() / "media_cache.db";
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool setup_media_cache(const std::shared_ptr<ipc::AppHandle>& app, const std::optional<MediaCacheSettings>& given) {
  // Given settings replace the defaults as a whole; the two are not merged field by field.
  auto settings = given ? given : default_media_cache_settings();
  if (!settings) {
    log::error(kTarget, "brenvik-media: no cache/data dir; media cache disabled");
    return false;
  }
  std::shared_ptr<MediaStore> store;
  try {
    MediaStoreOptions options;
    options.ca_file = settings->ca_file;
    options.ca_origin = settings->ca_origin;
    store = open_media_store(app->runtime(), settings->media_root, settings->db_path, settings->protocol_base,
                             std::make_shared<AppMediaEventSink>(app), std::move(options));
  } catch (const std::exception& e) {
    log::error(kTarget, std::string("brenvik-media: failed to open cache: ") + e.what() + "; media cache disabled");
    return false;
  }
  // The claim decides only whether the loops are started here; the store is registered and the
  // cache counts as enabled either way.
  if (store->claim_background_tasks()) {
    maintenance_task(store, settings->cleanup_period);
    access_flush_loop(store, settings->access_flush_period);
  }
  app->state().manage(store);
  return true;
}

}  // namespace brenvik::media
