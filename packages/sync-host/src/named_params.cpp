/*
 * Turns SQL with `:name` placeholders into text with `?` marks plus the names in order of
 * position, and converts JSON values into SQLite arguments. scan_named_params does the parsing;
 * cached_param_layout keeps its results per thread for texts that come back, while
 * rewrite_named_params scans anew and pairs each position with its value. A name used twice takes
 * two positions, so values are matched to marks by position.
 */
#include "brenvik/sync_host/sql_ops.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "sql_value.h"

namespace brenvik::sync_host {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ParamLayout scan_named_params(std::string_view sql) {
  ParamLayout out;
  out.sql.reserve(sql.size());
  const std::size_t n = sql.size();
  std::size_t i = 0;
  // Copies from i up to `end` unchanged and moves i there. String literals and comments go through
  // here whole, so a `:name` inside them stays text; one left unclosed runs to the end of the SQL.
  auto copy_to = [&](std::size_t end) {
    out.sql.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < n) {
    char c = sql[i];
    if (c == '\'') {
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == '\'') {
          if (j + 1 < n && sql[j + 1] == '\'') {
            j += 2;  // an escaped quote inside the literal
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      copy_to(std::min(j, n));
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      auto nl = sql.find('\n', i + 2);
      copy_to(nl == std::string_view::npos ? n : nl + 1);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      auto close = sql.find("*/", i + 2);
      copy_to(close == std::string_view::npos ? n : close + 2);
    } else if (c == ':' && i + 1 < n && (is_ascii_letter(sql[i + 1]) || sql[i + 1] == '_')) {
      // The name runs over letters, digits and underscores: `a=:id OR b=:id` becomes `a=? OR b=?`
      // with names id, id. A colon before a digit, as in `'x':1`, is copied as it stands.
      std::size_t j = i + 2;
      while (j < n && (is_ascii_letter(sql[j]) || is_ascii_digit(sql[j]) || sql[j] == '_')) ++j;
      out.names.emplace_back(sql.substr(i + 1, j - i - 1));
      out.sql.push_back('?');
      i = j;
    } else {
      out.sql.push_back(c);
      ++i;
    }
  }
  return out;
}

// The reference holds only until the next call on this thread, which may overwrite `uncached` or
// clear the full map.
const ParamLayout& cached_param_layout(std::string_view sql) {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // A page uses a few dozen distinct texts; one that builds texts with values inlined would only
  // grow this, so it starts over when full, and a long text (a bulk insert written out) is scanned
  // anew each time rather than kept.
  static constexpr std::size_t kCapacity = 512;
  static constexpr std::size_t kLongestKept = 4096;
  thread_local std::unordered_map<std::string, ParamLayout, Hash, std::equal_to<>> layouts;
  thread_local ParamLayout uncached;
  if (sql.size() > kLongestKept) return uncached = scan_named_params(sql);
  if (auto it = layouts.find(sql); it != layouts.end()) return it->second;
  if (layouts.size() >= kCapacity) layouts.clear();
  return layouts.emplace(std::string(sql), scan_named_params(sql)).first->second;
}

RewrittenSql rewrite_named_params(std::string_view sql, const Json& params) {
  ParamLayout layout = scan_named_params(sql);
  RewrittenSql out;
  out.sql = std::move(layout.sql);
  out.values.reserve(layout.names.size());
  for (const auto& name : layout.names) {
    const Json* value = nullptr;
    if (params.is_object()) {
      auto it = params.find(name);
      if (it != params.end()) value = &*it;
    }
    // A name without a key, or params that are not an object, gives null, so values stay as long
    // as names.
    out.values.push_back(value ? *value : Json(nullptr));
  }
  return out;
}

std::string compact_sorted_json(const Json& value) {
  // nlohmann::json keeps object keys in a sorted map; converting orders them.
  return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<SqlValue> json_values_to_sqlite_args(const std::vector<Json>& values) {
  std::vector<SqlValue> args;
  args.reserve(values.size());
  for (const Json& v : values)
    with_sql_value(v, [&](auto&& value) {
      using T = std::decay_t<decltype(value)>;
      // A string arrives as a view into the JSON value; the copy lets the arguments outlive
      // `values`.
      if constexpr (std::is_same_v<T, std::string_view>)
        args.emplace_back(std::string(value));
      else
        args.emplace_back(std::forward<decltype(value)>(value));
    });
  return args;
}

}  // namespace brenvik::sync_host
