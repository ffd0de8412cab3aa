// Float-to-integer conversions with the saturating rules the layout is defined by.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace brenvik::print {

// Negative and not-a-number give 0, values beyond the range the largest value.
inline std::uint32_t saturating_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Round half away from zero; not-a-number gives 0, beyond the range the nearest limit.
inline std::int32_t round_to_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace brenvik::print
