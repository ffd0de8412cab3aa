// Writes ustar archives entry by entry, including the kinds the reader must refuse.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace brenvik::updater::testing {

// The constructor's defaults let a test name only what it needs: {"readme", '0', "x"} is a plain
// file with mode 0644 and no link.
struct TarEntry {
  TarEntry(std::string name_, char type_ = '0', std::string data_ = "", std::string link_ = "", unsigned mode_ = 0644)
      : name(std::move(name_)), type(type_), data(std::move(data_)), link(std::move(link_)), mode(mode_) {}
  std::string name;
  char type;
  std::string data;
  std::string link;
  unsigned mode;
};

// Names and link targets are cut at 100 bytes, and the prefix field stays empty. With `end` false
// the closing zero blocks are left out, which the reader reports as an archive cut short.
inline std::string tar_of(const std::vector<TarEntry>& entries, bool end = true) {
  std::string out;
  for (const auto& e : entries) {
    char h[512] = {};
    std::memcpy(h, e.name.data(), std::min<std::size_t>(e.name.size(), 100));
    std::snprintf(h + 100, 8, "%07o", e.mode);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    std::snprintf(h + 124, 12, "%011zo", e.data.size());
    std::snprintf(h + 136, 12, "%011o", 0);
    h[156] = e.type;
    std::memcpy(h + 157, e.link.data(), std::min<std::size_t>(e.link.size(), 100));
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    // The sum has to be taken while its own field holds spaces. The six digits and a NUL then
    // overwrite seven of them, leaving one space that the reader's octal accepts.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    out.append(h, 512);
    out += e.data;
    // Three bytes of data get 509 of padding; empty data or a full 512 gets none.
    out.append((512 - e.data.size() % 512) % 512, '\0');
  }
  if (end) out.append(1024, '\0');
  return out;
}

}  // namespace brenvik::updater::testing
