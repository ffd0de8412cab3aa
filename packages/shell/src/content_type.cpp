/*
 * Chooses the content type of a file from its first bytes and its name. `content_type_for` takes
 * the extension, lets `sniff` look for a known signature, and turns to the extension table only
 * when there is none. A signature therefore beats the name: PNG bytes in "logo.txt" give
 * "image/png". The results point at string literals and stay valid.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "brenvik/shell/assets.h"

namespace brenvik::shell {
namespace {

// The size is tested first because `substr` throws when `at` lies beyond the end; short or empty
// input simply does not match.
bool starts_with_bytes(std::string_view bytes, std::string_view magic, std::size_t at = 0) {
  return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

// Binary formats that announce themselves in their first bytes. Text formats do not, so they fall
// through to the extension table.
std::string_view sniff(std::string_view b) {
  using namespace std::string_view_literals;
  if (starts_with_bytes(b, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(b, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with_bytes(b, "GIF87a"sv) || starts_with_bytes(b, "GIF89a"sv)) return "image/gif";
  // Bytes 4 to 7 hold the RIFF chunk's size, so the form name is looked for at offset 8.
  if (starts_with_bytes(b, "RIFF"sv) && starts_with_bytes(b, "WEBP"sv, 8)) return "image/webp";
  // The `sv` suffix keeps the zero bytes. A view made from a plain literal would end at the first
  // one, be empty and match everything.
  if (starts_with_bytes(b, "\x00\x00\x01\x00"sv) && b.size() >= 6) return "image/vnd.microsoft.icon";
  if (starts_with_bytes(b, "ftypavif"sv, 4)) return "image/avif";
  // Must come after the AVIF test, which begins with the same "ftyp". Any other brand counts as
  // MP4.
  if (starts_with_bytes(b, "ftyp"sv, 4)) return "video/mp4";
  if (starts_with_bytes(b, "\x1a\x45\xdf\xa3"sv)) return "video/webm";
  if (starts_with_bytes(b, "%PDF-"sv)) return "application/pdf";
  if (starts_with_bytes(b, "wOFF"sv)) return "font/woff";
  if (starts_with_bytes(b, "wOF2"sv)) return "font/woff2";
  if (starts_with_bytes(b, "\x00\x01\x00\x00\x00"sv)) return "font/ttf";
  if (starts_with_bytes(b, "OTTO"sv)) return "font/otf";
  // The explicit length is needed because the signature begins with a zero byte.
  if (starts_with_bytes(b, std::string_view("\0asm", 4))) return "application/wasm";
  if (starts_with_bytes(b, "\x1f\x8b"sv)) return "application/gzip";
  if (starts_with_bytes(b, "PK\x03\x04"sv)) return "application/zip";
  return {};
}

struct ByExtension {
  std::string_view ext;
  std::string_view type;
};

// Keys are lower case and without the dot, to match the extension as `content_type_for` prepares
// it.
constexpr std::array kByExtension{
    ByExtension{"css", "text/css"},
    ByExtension{"less", "text/css"},
    ByExtension{"sass", "text/css"},
    ByExtension{"styl", "text/css"},
    ByExtension{"csv", "text/csv"},
    ByExtension{"html", "text/html"},
    ByExtension{"ico", "image/vnd.microsoft.icon"},
    ByExtension{"js", "text/javascript"},
    ByExtension{"mjs", "text/javascript"},
    ByExtension{"json", "application/json"},
    ByExtension{"jsonld", "application/ld+json"},
    ByExtension{"mp4", "video/mp4"},
    ByExtension{"rtf", "application/rtf"},
    ByExtension{"svg", "image/svg+xml"},
    ByExtension{"txt", "text/plain"},
    ByExtension{"bin", "application/octet-stream"},
};

}  // namespace

std::string_view content_type_for(std::string_view path, std::string_view bytes) {
  // Only the last segment counts, so the dot in "/v1.2/readme" is not taken for an extension. A
  // query must be cut off beforehand: "a.css?v=3" would have the extension "css?v=3".
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  auto dot = name.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos) {
    ext.assign(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  // SVG goes by its name alone, so even gzip bytes in an ".svg" file give "image/svg+xml".
  if (ext != "svg") {
    auto sniffed = sniff(bytes);
    if (!sniffed.empty()) return sniffed;
  }
  if (dot == std::string_view::npos) return "application/octet-stream";
  for (const auto& e : kByExtension)
    if (e.ext == ext) return e.type;
  // An extension that is not in the table, such as "md", or an empty one after a final dot counts
  // as HTML; a name with no dot was answered above.
  return "text/html";
}

}  // namespace brenvik::shell
