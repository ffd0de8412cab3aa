/*
 * Finds the asset for a request path and unpacks it. `resolve` reduces the path to a key and asks
 * `find` for it, then for a few fallbacks; `load` turns an entry into its decompressed bytes. No
 * result is kept, so each `load` decodes anew.
 */
#include "brenvik/shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "brenvik/logging/log.h"

namespace brenvik::shell {
namespace {
constexpr std::string_view kTarget = "brenvik_shell::assets";
}

// Binary search: `entries_` must be sorted by path in byte order, or entries that exist are
// missed.
const AssetEntry* AssetIndex::find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

const AssetEntry* AssetIndex::resolve(std::string_view request_path) const {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";

  std::string key = "/" + std::string(path);
  if (const auto* e = find(key)) return e;
  // "/orders/?tab=1" has the key "/orders"; after it come "/orders.html", "/orders/index.html" and
  // "/index.html", so null means that even the start page is absent.
  for (std::string candidate : {key + ".html", key + "/index.html", std::string("/index.html")}) {
    log::debug(kTarget, "asset " + key + " not found, trying " + candidate);
    if (const auto* e = find(candidate)) return e;
  }
  return nullptr;
}

std::string AssetIndex::load(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  // Holds the room in `out` before the call and the bytes written after it, so an entry that comes
  // out shorter than its recorded size is refused too.
  std::size_t decoded = entry.size;
  auto result = BrotliDecoderDecompress(entry.compressed.size(),
                                        reinterpret_cast<const std::uint8_t*>(entry.compressed.data()),
                                        &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
    throw std::runtime_error("asset is corrupt: " + std::string(entry.path));
  return out;
}

}  // namespace brenvik::shell
