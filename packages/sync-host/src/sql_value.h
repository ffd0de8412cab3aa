// How one JSON value is typed for SQLite, in one place for both ways of binding it (a SqlValue list
// and binding straight from the page's JSON). Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "brenvik/sync_host/sql_ops.h"

namespace brenvik::sync_host {

// Calls `use` with nullptr, an std::int64_t, a double, a std::string_view into `v` (a string) or a
// std::string (an array or object as compact JSON with sorted keys), and returns what it returns.
template <class Use>
decltype(auto) with_sql_value(const Json& v, Use&& use) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return use(std::int64_t{v.get<bool>() ? 1 : 0});
    case Json::value_t::number_integer:
      return use(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return use(static_cast<std::int64_t>(u));
      return use(static_cast<double>(u));
    }
    case Json::value_t::number_float:
      return use(v.get<double>());
    case Json::value_t::string:
      return use(std::string_view(v.get_ref<const std::string&>()));
    case Json::value_t::array:
    case Json::value_t::object:
      return use(compact_sorted_json(v));
    default:  // null, and the binary kind a page cannot send
      return use(nullptr);
  }
}

}  // namespace brenvik::sync_host
