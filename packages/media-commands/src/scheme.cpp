/*
 * Answers a request path with the whole file, one byte range of it, or an error status. The path
 * is trimmed and confined to the media root, the file is checked and sized, and only then is the
 * Range header read, because its meaning depends on the size. The file is opened last, when there
 * are bytes to send. A failed check or a short read ends in the same 404.
 */
#include "brenvik/media_commands/scheme.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <system_error>

#include "brenvik/media_core/paths.h"
#include "brenvik/platform/app_dirs.h"

namespace brenvik::media {
namespace {

// The casts are needed because std::tolower is undefined for a negative char.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// With a repeated header the first one wins.
std::optional<std::string> header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

// Content-Length is written by hand and must stay the length of the body, 9 for "Not Found".
MediaSchemeResponse not_found() {
  return {404,
          {{"Content-Type", "text/plain"},
           {"Content-Length", "9"},
           {"Access-Control-Allow-Origin", "*"},
           {"Cache-Control", "max-age=31536000, immutable"}},
          "Not Found"};
}

// The whole text must be digits: "5x", " 5" and "+5" give nothing, and neither does a number past
// 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Both ends are inclusive. When satisfiable is false the two offsets carry no meaning.
struct ByteRange {
  std::uint64_t first = 0, last = 0;
  bool satisfiable = true;
};

// One "bytes=" range; a header that is not one well-formed range is ignored (whole file).
std::optional<ByteRange> parse_range(std::string_view value, std::uint64_t size) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (value.substr(0, 6) != "bytes=") return std::nullopt;
  value.remove_prefix(6);
  if (value.find(',') != std::string_view::npos) return std::nullopt;
  auto dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto first = parse_number(value.substr(0, dash));
  auto last = parse_number(value.substr(dash + 1));
  if (!first) {  // "-n": the last n bytes
    if (!last) return std::nullopt;
    if (*last == 0) return ByteRange{0, 0, false};
    // Asking for the last 500 bytes of 200 gives 0-199; without the min, size - n would wrap. The
    // caller has already turned empty files away, so size - 1 cannot wrap either.
    std::uint64_t n = std::min(*last, size);
    return ByteRange{size - n, size - 1, true};
  }
  if (last && *last < *first) return std::nullopt;
  if (*first >= size) return ByteRange{0, 0, false};
  // With 200 bytes, "50-" and "50-999" both give 50-199, while "200-" has already been marked
  // unsatisfiable above.
  return ByteRange{*first, last ? std::min(*last, size - 1) : size - 1, true};
}

}  // namespace

MediaSchemeResponse serve_media_request(const MediaSchemeRequest& request) {
  std::filesystem::path root;
  try {
    root = platform::cache_dir() / "brenvik_media";
  } catch (const std::exception&) {
    return not_found();
  }
  return serve_media_request(root, request);
}

MediaSchemeResponse serve_media_request(const std::filesystem::path& media_root, const MediaSchemeRequest& request) {
  std::string_view path = request.path;
  // Without a "?" or "#" the search gives npos, and substr then keeps the whole path.
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  auto file = confine_request_path(media_root, path);
  if (!file) return not_found();

  std::error_code ec;
  if (!std::filesystem::is_regular_file(*file, ec)) return not_found();
  auto size = std::filesystem::file_size(*file, ec);
  // An empty file counts as missing; the range arithmetic needs a size of at least 1.
  if (ec || size == 0) return not_found();

  const std::string content_type =
      path.size() > 3 && path.ends_with(".mp4") ? "video/mp4" : "image/webp";
  std::optional<ByteRange> range;
  if (auto value = header(request.headers, "Range")) range = parse_range(*value, size);

  MediaSchemeResponse r;
  // The answer has no body but gives the file's size, so the caller can ask again with a range
  // that exists.
  if (range && !range->satisfiable) {
    r.status = 416;
    r.headers = {{"Content-Type", content_type},
                 {"Content-Length", "0"},
                 {"Access-Control-Allow-Origin", "*"},
                 {"Cache-Control", "max-age=31536000, immutable"},
                 {"Accept-Ranges", "bytes"},
                 {"Content-Range", "bytes */" + std::to_string(size)}};
    return r;
  }
  std::uint64_t first = range ? range->first : 0;
  // "bytes=50-99" gives 99 - 50 + 1 = 50 bytes.
  std::uint64_t length = range ? range->last - range->first + 1 : size;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return not_found();
  r.body.resize(length);
  in.seekg(static_cast<std::streamoff>(first));
  in.read(r.body.data(), static_cast<std::streamsize>(length));
  // A file that shrank after it was sized would yield fewer bytes than Content-Length promises, so
  // it is answered as missing.
  if (static_cast<std::uint64_t>(in.gcount()) != length) return not_found();

  r.status = range ? 206 : 200;
  r.headers = {{"Content-Type", content_type},
               {"Content-Length", std::to_string(length)},
               {"Access-Control-Allow-Origin", "*"},
               {"Cache-Control", "max-age=31536000, immutable"},
               {"Accept-Ranges", "bytes"}};
  if (range)
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                std::to_string(range->last) + "/" + std::to_string(size));
  return r;
}

}  // namespace brenvik::media
