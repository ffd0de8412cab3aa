#include "brenvik/media_commands/event_sink.h"

namespace brenvik::media {
namespace {
void emit(const std::weak_ptr<ipc::AppHandle>& weak, const char* event, ipc::Json payload) {
  auto app = weak.lock();
  if (!app) return;
  try {
    app->emit(event, payload);
  } catch (const std::exception&) {
    // a window that went away is no concern of the download that finished
  }
}
}  // namespace

void AppMediaEventSink::media_cached(const std::string& key, const std::string& local_url) {
  emit(app_, "media-cached", ipc::Json{{"key", key}, {"localUrl", local_url}});
}

void AppMediaEventSink::media_cache_error(const std::string& key, const std::string& error) {
  emit(app_, "media-cache-error", ipc::Json{{"error", error}, {"key", key}});
}

}  // namespace brenvik::media
