// LSNs come from the backend's pages and frames: parse_lsn must refuse or read any text, and lsn_cmp
// must order two of them (the input split at its first newline) consistently with parse_lsn.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brenvik/sync_core/lsn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cut = text.find('\n');
  std::string_view a = text.substr(0, cut);
  std::string_view b = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
  auto pa = brenvik::sync::parse_lsn(a);
  auto pb = brenvik::sync::parse_lsn(b);
  auto order = brenvik::sync::lsn_cmp(a, b);
  if (pa && pb && order != (*pa <=> *pb)) std::abort();
  if (brenvik::sync::lsn_cmp(a, a) != std::strong_ordering::equal) std::abort();
  return 0;
}
