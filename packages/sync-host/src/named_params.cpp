#include "brenvik/sync_host/sql_ops.h"

#include <algorithm>
#include <cstdint>

namespace brenvik::sync_host {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RewrittenSql rewrite_named_params(std::string_view sql, const Json& params) {
  RewrittenSql out;
  out.sql.reserve(sql.size());
  const std::size_t n = sql.size();
  std::size_t i = 0;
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
      std::size_t j = i + 2;
      while (j < n && (is_ascii_letter(sql[j]) || is_ascii_digit(sql[j]) || sql[j] == '_')) ++j;
      std::string name(sql.substr(i + 1, j - i - 1));
      out.sql.push_back('?');
      const Json* value = nullptr;
      if (params.is_object()) {
        auto it = params.find(name);
        if (it != params.end()) value = &*it;
      }
      out.values.push_back(value ? *value : Json(nullptr));
      i = j;
    } else {
      out.sql.push_back(c);
      ++i;
    }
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
  for (const Json& v : values) {
    switch (v.type()) {
      case Json::value_t::null:
        args.emplace_back(nullptr);
        break;
      case Json::value_t::boolean:
        args.emplace_back(std::int64_t{v.get<bool>() ? 1 : 0});
        break;
      case Json::value_t::number_integer:
        args.emplace_back(v.get<std::int64_t>());
        break;
      case Json::value_t::number_unsigned: {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX))
          args.emplace_back(static_cast<std::int64_t>(u));
        else
          args.emplace_back(static_cast<double>(u));
        break;
      }
      case Json::value_t::number_float:
        args.emplace_back(v.get<double>());
        break;
      case Json::value_t::string:
        args.emplace_back(v.get<std::string>());
        break;
      default:  // arrays and objects
        args.emplace_back(compact_sorted_json(v));
        break;
    }
  }
  return args;
}

}  // namespace brenvik::sync_host
