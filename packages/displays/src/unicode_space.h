// Unicode white space in UTF-8 text (the White_Space property: ASCII blanks, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
#pragma once

#include <string_view>

namespace brenvik::displays::detail {

bool is_blank(std::string_view text);         // empty or white space only
std::string_view trim(std::string_view text);  // without leading and trailing white space

}  // namespace brenvik::displays::detail
