// JSON text written straight from values, byte for byte as the answers' JSON library writes them
// (compact, non-ASCII left as it is), so a command can answer with text it wrote itself.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik::sync_host {

// `utf8` must be valid UTF-8; quotes, backslashes and control characters are escaped.
void append_json_string(std::string& out, std::string_view utf8);
void append_json_integer(std::string& out, std::int64_t value);
// The shortest text that reads back as `value`, always with a fraction or exponent ("2.0"); a value
// that is infinite or not a number is written as null.
void append_json_real(std::string& out, double value);

}  // namespace brenvik::sync_host
