// Any bytes as one seed line of a product record: read, or refused with SeedError.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "brenvik/catalog/seed.h"
#include "../src/seed_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brenvik::catalog::detail;
  static const std::vector<FieldDef> fields = {{"id", FieldKind::Text}, {"name", FieldKind::Text}, {"tags", FieldKind::TextList}};
  try {
    (void)parse_seed_line(std::string_view(reinterpret_cast<const char*>(data), size), fields);
  } catch (const brenvik::catalog::SeedError&) {
  }
  return 0;
}
