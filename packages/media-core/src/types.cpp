/*
 * Converts between JSON and the cache's plain types. Requests and limits can come as an object
 * with named fields or as an array in fixed order; wrong types, missing fields and wrong lengths
 * throw JsonReadError with the field or the length in the text. Results go back out as objects.
 */
#include "brenvik/media_core/types.h"

#include <limits>

namespace brenvik::media {
namespace {

std::int64_t read_int64(const Json& v, std::string_view what) {
  if (v.is_number_integer()) {
    // The library also reports unsigned values as integers, and one above the signed maximum would
    // turn negative in the conversion below. Floats such as 1.0 do not get this far and are
    // refused.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(
                                                               std::numeric_limits<std::int64_t>::max()))
      throw JsonReadError(std::string(what) + ": integer out of range");
    return v.get<std::int64_t>();
  }
  throw JsonReadError(std::string(what) + ": expected an integer, found " + v.type_name());
}

std::string read_text(const Json& v, std::string_view what) {
  if (!v.is_string()) throw JsonReadError(std::string(what) + ": expected a string, found " + v.type_name());
  return v.get<std::string>();
}

const Json& required(const Json& obj, const char* key) {
  auto it = obj.find(key);
  // Only absence is caught here; a field set to null is found and then refused by the type check
  // of the reader.
  if (it == obj.end()) throw JsonReadError(std::string("missing field `") + key + "`");
  return *it;
}

std::optional<std::int64_t> opt_int(const Json* v, std::string_view what) {
  // A missing field and an explicit null mean the same.
  if (!v || v->is_null()) return std::nullopt;
  return read_int64(*v, what);
}

std::optional<std::string> opt_text(const Json* v, std::string_view what) {
  if (!v || v->is_null()) return std::nullopt;
  return read_text(*v, what);
}

const Json* find(const Json& obj, const char* key) {
  auto it = obj.find(key);
  // The pointer leads into obj and is valid only as long as obj lives unchanged.
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

MediaRequest read_media_request(const Json& value) {
  MediaRequest r;
  if (value.is_object()) {
    r.normalized_path = read_text(required(value, "normalizedPath"), "normalizedPath");
    r.variant = read_text(required(value, "variant"), "variant");
    r.media_type = read_text(required(value, "mediaType"), "mediaType");
    r.version = opt_int(find(value, "version"), "version");
    r.remote_url = opt_text(find(value, "remoteUrl"), "remoteUrl");
    return r;
  }
  if (value.is_array()) {
    // Version and remote URL may be left off the end. To give a URL without a version, the fourth
    // element must be null.
    if (value.size() < 3 || value.size() > 5)
      throw JsonReadError("invalid length " + std::to_string(value.size()) + ", expected 3 to 5 elements");
    r.normalized_path = read_text(value[0], "normalizedPath");
    r.variant = read_text(value[1], "variant");
    r.media_type = read_text(value[2], "mediaType");
    r.version = opt_int(value.size() > 3 ? &value[3] : nullptr, "version");
    r.remote_url = opt_text(value.size() > 4 ? &value[4] : nullptr, "remoteUrl");
    return r;
  }
  throw JsonReadError(std::string("expected a MediaRequest object, found ") + value.type_name());
}

std::string download_key(std::string_view normalized_path, std::string_view variant) {
  std::string key;
  key.reserve(normalized_path.size() + 1 + variant.size());
  // The parts are joined without escaping, so "a:b" with "c" and "a" with "b:c" both give "a:b:c".
  key.append(normalized_path).append(":").append(variant);
  return key;
}

CacheLimits raised_to_minimums(CacheLimits limits) {
  // Zero and negative limits are raised as well, so a limit cannot switch the cache off.
  if (limits.image_limit_bytes < kMinImageLimit) limits.image_limit_bytes = kMinImageLimit;
  if (limits.video_limit_bytes < kMinVideoLimit) limits.video_limit_bytes = kMinVideoLimit;
  return limits;
}

CacheLimits read_cache_limits(const Json& value) {
  if (value.is_object())
    return {read_int64(required(value, "imageLimitBytes"), "imageLimitBytes"),
            read_int64(required(value, "videoLimitBytes"), "videoLimitBytes")};
  if (value.is_array()) {
    // The order is image, then video; unlike in a request, neither may be left out.
    if (value.size() != 2)
      throw JsonReadError("invalid length " + std::to_string(value.size()) + ", expected 2 elements");
    return {read_int64(value[0], "imageLimitBytes"), read_int64(value[1], "videoLimitBytes")};
  }
  throw JsonReadError(std::string("expected a CacheLimits object, found ") + value.type_name());
}

Json to_json(const CacheLimits& limits) {
  Json j = Json::object();
  j["imageLimitBytes"] = limits.image_limit_bytes;
  j["videoLimitBytes"] = limits.video_limit_bytes;
  return j;
}

Json to_json(const MediaResolution& r) {
  // Indexed by the enum's value, so the enumerators must keep this order, starting at zero. A new
  // status needs a name here.
  static constexpr const char* names[] = {"hit", "miss", "stale", "failed"};
  Json j = Json::object();
  // Absent values are written as null, so the reader finds all three fields each time.
  j["localPath"] = r.local_path ? Json(*r.local_path) : Json(nullptr);
  j["remoteUrl"] = r.remote_url ? Json(*r.remote_url) : Json(nullptr);
  j["status"] = names[static_cast<int>(r.status)];
  return j;
}

}  // namespace brenvik::media
