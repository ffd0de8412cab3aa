// The media cache's value types: requests, resolutions, index entries and size limits, with their
// JSON forms as the pages send and receive them.
//
// Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brenvik::media {

using Json = nlohmann::ordered_json;

// A JSON value that does not read as the expected type; the message names what is wrong.
struct JsonReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MediaRequest {
  std::string normalized_path;
  std::string variant;
  std::string media_type;  // "image" or "video"; others fail at the database when downloaded
  std::optional<std::int64_t> version;
  std::optional<std::string> remote_url;
};

// Object {normalizedPath, variant, mediaType, version?, remoteUrl?} (other keys ignored) or an array
// of the five values in that order. Throws JsonReadError.
MediaRequest read_media_request(const Json& value);

// The identity of an item: path and variant joined by ":" with nothing escaped.
std::string download_key(std::string_view normalized_path, std::string_view variant);

inline constexpr std::int64_t kDefaultImageLimit = 262144000;  // 250 MiB
inline constexpr std::int64_t kDefaultVideoLimit = 524288000;  // 500 MiB
inline constexpr std::int64_t kMinImageLimit = 52428800;       // 50 MiB
inline constexpr std::int64_t kMinVideoLimit = 104857600;      // 100 MiB

struct CacheLimits {
  std::int64_t image_limit_bytes = kDefaultImageLimit;
  std::int64_t video_limit_bytes = kDefaultVideoLimit;
  bool operator==(const CacheLimits&) const = default;
};

// Each value raised to its minimum (signed comparison; no maximum).
CacheLimits raised_to_minimums(CacheLimits limits);
// Object {imageLimitBytes, videoLimitBytes} or an array of exactly two integers. Throws JsonReadError.
CacheLimits read_cache_limits(const Json& value);
Json to_json(const CacheLimits& limits);

enum class ResolutionStatus { Hit, Miss, Stale, Failed };

struct MediaResolution {
  std::optional<std::string> local_path;  // a local URL of the scheme
  std::optional<std::string> remote_url;
  ResolutionStatus status = ResolutionStatus::Miss;
};
Json to_json(const MediaResolution& resolution);  // {localPath, remoteUrl, status}

// What the in-memory index knows of one usable row.
struct IndexEntry {
  std::optional<std::int64_t> version;
  std::string local_path;
  std::int64_t id = 0;
  bool stale = false;
};

}  // namespace brenvik::media
