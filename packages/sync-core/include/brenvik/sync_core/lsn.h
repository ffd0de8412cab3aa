// Log sequence numbers: the backend's position in its change log, "HI/LO" in hexadecimal.
//
// The engine never builds or rewrites an LSN text; it stores what the server sent and only orders
// two texts. Pure functions, callable from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brenvik::sync {

// HI * 2^32 + LO, or none for any text that is not a valid LSN (surrounding Unicode white space
// is ignored; each half is 1+ hex digits with an optional leading "+" and fits in 32 bits).
std::optional<std::uint64_t> parse_lsn(std::string_view text);

// Orders two LSN texts by their values; a text that does not parse orders before every text that
// does, and two such texts are equal. A total order; never fails.
std::strong_ordering lsn_cmp(std::string_view a, std::string_view b);

}  // namespace brenvik::sync
