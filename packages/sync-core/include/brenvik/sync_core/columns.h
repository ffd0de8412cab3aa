// Identifier rules of the SQL the engine builds: only plain identifiers are ever written into SQL
// text, between double quotes. Pure.
#pragma once

#include <string_view>

namespace brenvik::sync {

// Non-empty; an ASCII letter or "_" first, then ASCII letters, digits or "_".
bool is_plain_identifier(std::string_view text);

}  // namespace brenvik::sync
