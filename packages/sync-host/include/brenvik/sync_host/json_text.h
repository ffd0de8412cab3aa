// JSON text written straight from values, byte for byte as the answers' JSON library writes them
// (compact, non-ASCII left as it is), so a command can answer with text it wrote itself.
// The write_* forms write at a raw position that has room enough (see each) and return the end.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik::sync_host {

// The most a number takes written out by write_json_integer or write_json_real.
inline constexpr std::size_t kMaxJsonNumberText = 32;
// The most a string of `bytes` bytes takes written out: every byte escaped as \u00XX, and the quotes.
constexpr std::size_t max_json_string_text(std::size_t bytes) { return 6 * bytes + 2; }

// `utf8` must be valid UTF-8; quotes, backslashes and control characters are escaped.
void append_json_string(std::string& out, std::string_view utf8);
void append_json_integer(std::string& out, std::int64_t value);
// The shortest text that reads back as `value`, always with a fraction or exponent ("2.0"); a value
// that is infinite or not a number is written as null.
void append_json_real(std::string& out, double value);

// `text` as a JSON string, checked as UTF-8 on the way: nullptr when it is not valid UTF-8 (what was
// written at `p` then means nothing). Needs max_json_string_text(text.size()) bytes.
char* write_json_utf8_string(char* p, std::string_view text);
// Each needs kMaxJsonNumberText bytes.
char* write_json_integer(char* p, std::int64_t value);
char* write_json_real(char* p, double value);

}  // namespace brenvik::sync_host
