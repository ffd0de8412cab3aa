// How the media cache reports the end of a background download; the application implements it.
//
// Called from any thread, several at once; implementations must not throw and must not block long.
// The store holds one shared reference for its whole life.
#pragma once

#include <string>

namespace brenvik::media {

class MediaEventSink {
 public:
  virtual ~MediaEventSink() = default;
  // A download finished and its file is in place under `local_url`.
  virtual void media_cached(const std::string& key, const std::string& local_url) = 0;
  // A download failed; `error` is the failure message.
  virtual void media_cache_error(const std::string& key, const std::string& error) = 0;
};

}  // namespace brenvik::media
