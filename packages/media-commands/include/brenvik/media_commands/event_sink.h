// The application's MediaEventSink: finished and failed downloads become the page events
// "media-cached" {key, localUrl} and "media-cache-error" {key, error}, sent to every window.
//
// Callable from any thread. Holds the application handle weakly (the application owns the store
// that owns this sink); once the application is gone the events go nowhere. Emit failures are ignored.
#pragma once

#include <memory>
#include <string>

#include "brenvik/ipc/app_handle.h"
#include "brenvik/media_core/event_sink.h"

namespace brenvik::media {

class AppMediaEventSink : public MediaEventSink {
 public:
  explicit AppMediaEventSink(std::weak_ptr<ipc::AppHandle> app) : app_(std::move(app)) {}
  void media_cached(const std::string& key, const std::string& local_url) override;
  void media_cache_error(const std::string& key, const std::string& error) override;

 private:
  std::weak_ptr<ipc::AppHandle> app_;
};

}  // namespace brenvik::media
