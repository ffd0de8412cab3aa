// UTF-8 checks and lossy decoding of bytes that arrive from outside (host names, requests).
#pragma once

#include <string>
#include <string_view>

namespace brenvik::desktop_core {

bool is_valid_utf8(std::string_view bytes);

// Well-formed UTF-8 with each maximal ill-formed subsequence replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace brenvik::desktop_core
