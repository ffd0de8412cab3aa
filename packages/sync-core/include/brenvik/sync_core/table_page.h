// One answer of the `table` endpoint, as the shop download uses it. Pure data.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brenvik::sync {

struct TablePage {
  std::vector<nlohmann::json> rows;
  std::string next_cursor;
  bool has_more = false;
  // More pages follow only with has_more and a cursor.
  bool continues() const { return has_more && !next_cursor.empty(); }
};

}  // namespace brenvik::sync
