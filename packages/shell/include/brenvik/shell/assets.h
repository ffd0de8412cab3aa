// The embedded web application: an index of Brotli-compressed files, looked up by request path.
//
// The index is generated at build time (tools/asset_pack.cpp) and lives in static storage for the
// whole process; entries are sorted by path. Lookups never allocate and are safe from any thread;
// `load` decompresses into a fresh string owned by the caller.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brenvik::shell {

struct AssetEntry {
  std::string_view path;          // "/index.html"
  std::string_view content_type;  // decided at build time from the plain bytes
  std::string_view compressed;    // one Brotli stream
  std::size_t size = 0;           // plain size
};

// What a request path resolves to.
struct ServedAsset {
  std::string_view path;
  std::string_view content_type;
  std::string body;
};

class AssetIndex {
 public:
  constexpr AssetIndex() = default;
  // `entries` must be sorted by path and outlive the index.
  explicit constexpr AssetIndex(std::span<const AssetEntry> entries) : entries_(entries) {}

  const AssetEntry* find(std::string_view path) const;
  std::size_t size() const { return entries_.size(); }
  std::span<const AssetEntry> entries() const { return entries_; }

  // The request path's file: the path cut at "?" or "#" and one trailing "/" removed; "" is
  // "/index.html"; a missing path tries path + ".html", path + "/index.html", then "/index.html".
  // Returns nothing when not even "/index.html" is there.
  const AssetEntry* resolve(std::string_view request_path) const;

  // Decompresses an entry. Throws std::runtime_error when the stream is corrupt.
  static std::string load(const AssetEntry& entry);

 private:
  std::span<const AssetEntry> entries_;
};

// The Content-Type of a file: recognised from its first bytes where they say what it is (PNG, WebP,
// icons, ...), else from the path's last extension ("text/html" for an unknown one,
// "application/octet-stream" for a path without a dot).
std::string_view content_type_for(std::string_view path, std::string_view bytes);

}  // namespace brenvik::shell
