// One answer of the `table` endpoint, as the shop download uses it. Pure data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenvik::sync {

struct TablePage {
  // The answer as it came, checked whole by read_table_page; its rows are read and bound as they are
  // written (apply_rows_text), so no tree of them is ever built.
  std::string body;
  std::size_t rows_at = 0;      // the "rows" array within `body`
  std::size_t rows_length = 0;  // 0: the answer had no rows
  std::size_t row_count = 0;
  std::string next_cursor;
  bool has_more = false;
  std::string_view rows() const { return std::string_view(body).substr(rows_at, rows_length); }
  // More pages follow only with has_more and a cursor.
  bool continues() const { return has_more && !next_cursor.empty(); }
};

}  // namespace brenvik::sync
