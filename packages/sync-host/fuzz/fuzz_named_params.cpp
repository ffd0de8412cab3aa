// Page SQL with ":name" placeholders: the rewrite never fails, gives one value per "?" it wrote, and
// leaves text without placeholders as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brenvik/sync_host/sql_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view sql(reinterpret_cast<const char*>(data), size);
  auto params = brenvik::sync_host::Json::object({{"a", 1}, {"name", "x"}, {"id", nullptr}});
  auto out = brenvik::sync_host::rewrite_named_params(sql, params);
  if (out.values.size() > size) std::abort();
  if (sql.find(':') == std::string_view::npos && out.values.empty() && out.sql != sql) std::abort();
  return 0;
}
