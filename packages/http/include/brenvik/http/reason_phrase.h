// The standard reason phrase of an HTTP status code, for error texts built from a bare status.
// Any thread; the text is static.
#pragma once

#include <string_view>

namespace brenvik::http {

// "" for a code without a standard phrase.
std::string_view reason_phrase(unsigned status);

}  // namespace brenvik::http
