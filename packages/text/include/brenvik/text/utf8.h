// UTF-8 helpers shared by the readers that decode JSON escapes and by the text layout.
// Pure functions; any thread.
#pragma once

#include <string>

namespace brenvik::text {

// Appends the UTF-8 encoding of one code point (at most U+10FFFF; callers pass decoded values).
void append_utf8(std::string& out, char32_t cp);

}  // namespace brenvik::text
