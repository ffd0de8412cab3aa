// Timestamps come from server rows: any text is refused or normalised into the one stored form,
// YYYY-MM-DDTHH:MM:SS.fffZ, keeping the date and time digits it was given.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brenvik/sync_core/timestamps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto out = brenvik::sync::normalize_timestamp(text);
  if (!out) return 0;
  const std::string_view form = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (out->size() != form.size()) std::abort();
  for (std::size_t i = 0; i < form.size(); ++i) {
    char c = (*out)[i];
    if (form[i] == 'd' ? (c < '0' || c > '9') : c != form[i]) std::abort();
  }
  if (out->compare(0, 10, text.substr(0, 10)) != 0 || out->compare(11, 8, text.substr(11, 8)) != 0) std::abort();
  return 0;
}
