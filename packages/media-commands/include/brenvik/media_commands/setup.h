// Starting the media cache from the application's setup hook: open the store, start its maintenance
// task and access flusher, register it as managed state. Any failure only disables the cache for
// the run (one Error line, target brenvik_desktop_core::media); the media commands are then rejected
// as having no managed state.
//
// Call once, on the main thread, while the runtime's threads are running and before the first
// command is dispatched. Blocks until the store is open or given up.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <optional>
#include <string>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/media_core/maintenance.h"

namespace brenvik::media {

// The base of the local URLs: the window shell's `brenvik-media` scheme.
inline constexpr const char* kMediaProtocolBase = "brenvik-media://localhost";

struct MediaCacheSettings {
  std::filesystem::path media_root;  // <cache dir>/brenvik_media
  std::filesystem::path db_path;     // <data dir>/media_cache.db
  std::string protocol_base = kMediaProtocolBase;
  std::chrono::milliseconds cleanup_period = kCleanupPeriod;
  std::chrono::milliseconds access_flush_period = kAccessFlushPeriod;
  std::optional<std::string> ca_file;  // downloads trust this bundle instead of the system's (tests)
  std::optional<std::string> ca_origin;  // ...for this origin alone (http::Policy)
};

// The settings from the application's directories, or nullopt when either cannot be resolved.
std::optional<MediaCacheSettings> default_media_cache_settings();

// Gives whether the cache is enabled. Without settings, the defaults above are used.
bool setup_media_cache(const std::shared_ptr<ipc::AppHandle>& app,
                       const std::optional<MediaCacheSettings>& settings = std::nullopt);

}  // namespace brenvik::media
