#include "brenvik/printer_commands/image_loader.h"

#include <fstream>
#include <memory>

#include "brenvik/http/client.h"
#include "brenvik/platform/app_dirs.h"

namespace brenvik::printer_commands {
namespace fs = std::filesystem;
namespace {

// Each prefix ends in a slash, so a longer host name that merely begins with
// brenvik-media.localhost does not match.
constexpr std::string_view kMediaPrefixes[] = {
    "brenvik-media://localhost/", "http://brenvik-media.localhost/", "https://brenvik-media.localhost/"};

std::optional<fs::path> default_media_root() {
  try {
    return platform::cache_dir() / "brenvik_media";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The relative path after a media prefix, refused when any part could step outside the root.
std::optional<fs::path> media_relative_path(std::string_view rest) {
  // Query and fragment are cut off first, so "a/b.png?v=2" names a/b.png. Nothing is
  // percent-decoded: "%2e%2e" stays a literal file name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::nullopt;
  fs::path out;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = rest.find('/', start);
    std::string_view part = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // An empty part covers "a//b", a trailing slash and a leading one. The last matters because
    // appending an absolute path with /= would replace what was built so far.
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      return std::nullopt;
    out /= std::string(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Compares whole path components, so /c/media2 is not inside /c/media, and the root itself does
// not count. Both paths must already be canonical.
bool inside(const fs::path& root, const fs::path& file) {
  auto r = root.begin(), f = file.begin();
  for (; r != root.end(); ++r, ++f) {
    if (f == file.end() || *r != *f) return false;
  }
  return f != file.end();
}

}  // namespace

std::optional<ImageBytes> read_cached_media_file(std::string_view url, const fs::path& media_root,
                                                 std::size_t max_bytes) {
  for (std::string_view prefix : kMediaPrefixes) {
    if (!url.starts_with(prefix)) continue;
    auto relative = media_relative_path(url.substr(prefix.size()));
    if (!relative) return std::nullopt;
    std::error_code ec;
    // The root is resolved as well as the file; otherwise a cache folder reached through a symlink
    // would never match its own files.
    fs::path root = fs::canonical(media_root, ec);
    if (ec) return std::nullopt;
    fs::path file = fs::canonical(root / *relative, ec);
    if (ec || !inside(root, file) || !fs::is_regular_file(file, ec)) return std::nullopt;
    // The size is checked before the buffer is allocated, and a file that shrinks in between makes
    // the read fail.
    auto size = fs::file_size(file, ec);
    if (ec || size == 0 || size > max_bytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    ImageBytes bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
      return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

std::optional<ImageBytes> fetch_remote_image(const std::string& url, const ImageLoadOptions& options) {
  if (!url.starts_with("https://")) return std::nullopt;
  http::Policy policy;
  policy.schemes = {"https"};
  policy.max_redirects = 10;
  // A declared length over the limit is refused before the body is read.
  policy.max_body_bytes = options.max_bytes;
  policy.limits.total = options.timeout;
  policy.ca_file = options.ca_file;
  policy.ca_origin = options.ca_origin;
  http::Request request;
  request.url = url;
  http::Response answer = http::Client::shared().perform(std::move(request), policy);
  if (!answer.ok()) return std::nullopt;
  if (answer.status >= 400 && answer.status <= 599) return std::nullopt;
  if (answer.body.empty()) return std::nullopt;
  return ImageBytes(answer.body.begin(), answer.body.end());
}

std::optional<std::string> load_print_image(const std::string& url, const ImageLoadOptions& options) {
  for (std::string_view prefix : kMediaPrefixes) {
    if (!url.starts_with(prefix)) continue;
    auto root = options.media_root ? options.media_root() : default_media_root();
    if (root) {
      if (auto bytes = read_cached_media_file(url, *root, options.max_bytes)) return base64_encode(*bytes);
    }
    break;
  }
  if (auto bytes = fetch_remote_image(url, options)) return base64_encode(*bytes);
  return std::nullopt;
}

std::string base64_encode(const ImageBytes& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for an empty or one-byte input.
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over. The single byte 0x4D gives indexes 19 and 16, hence "TQ==".
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace brenvik::printer_commands
