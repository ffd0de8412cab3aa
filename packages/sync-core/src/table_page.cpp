#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "brenvik/json/cursor.h"
#include "brenvik/sync_core/bootstrap.h"

namespace brenvik::sync {
namespace {

// The "rows" member: its place in the text and its count; every row is checked by the reader here,
// so writing them later never meets text it refuses.
void find_rows(json::Cursor& c, TablePage& page, std::optional<std::string>& fault) {
  if (c.peek() != '[') {
    c.skip_value();
    fault = "invalid type: `rows`, expected a sequence";
    return;
  }
  page.rows_at = c.offset();
  c.enter();
  c.advance();
  std::size_t count = 0;
  if (c.peek() == ']') {
    c.advance();
  } else {
    for (;;) {
      if (c.peek() != '{' && !fault) fault = "invalid type: a row, expected a map";
      c.skip_value();
      ++count;
      if (!c.next_or_close(']', "expected `,` or `]`")) break;
    }
  }
  c.leave();
  page.rows_length = c.offset() - page.rows_at;
  page.row_count = count;
}

}  // namespace

TablePage read_table_page(std::string body) {
  TablePage page;
  page.body = std::move(body);
  // Type faults are reported once the whole text has been read, so that text the reader refuses is
  // named as such wherever it lies, as when the answer was read into a tree first.
  std::optional<std::string> rows_fault, cursor_fault, more_fault;
  bool object = true;
  try {
    json::Cursor c(page.body);
    if (c.peek() != '{') {
      c.skip_value();
      object = false;
    } else {
      c.enter();
      c.advance();
      std::vector<std::string> keys;
      if (c.peek() == '}') {
        c.advance();
      } else {
        for (;;) {
          const int k = c.peek();
          if (k < 0) c.fail_here("EOF while parsing an object");
          if (k != '"') c.fail_here("key must be a string");
          std::string key = c.read_string();
          if (std::find(keys.begin(), keys.end(), key) != keys.end())
            c.fail("duplicate field `" + key + "`", c.offset() - 1);
          c.expect_colon();
          if (key == "rows") {
            find_rows(c, page, rows_fault);
          } else if (key == "next_cursor") {
            if (c.peek() == '"') {
              page.next_cursor = c.read_string();
            } else {
              c.skip_value();
              cursor_fault = "invalid type: `next_cursor`, expected a string";
            }
          } else if (key == "has_more") {
            const int v = c.peek();
            if (v == 't' || v == 'f') {
              c.read_literal(v == 't' ? "true" : "false");
              page.has_more = v == 't';
            } else {
              c.skip_value();
              more_fault = "invalid type: `has_more`, expected a boolean";
            }
          } else {
            c.skip_value();
          }
          keys.push_back(std::move(key));
          if (!c.next_or_close('}', "expected `,` or `}`")) break;
        }
      }
      c.leave();
    }
    c.expect_end();
  } catch (const json::ParseError& e) {
    throw SyncError::decode(e.what());
  }
  if (!object) throw SyncError::decode("invalid type: expected struct TablePage");
  for (const auto* fault : {&rows_fault, &cursor_fault, &more_fault})
    if (*fault) throw SyncError::decode(**fault);
  return page;
}

}  // namespace brenvik::sync
