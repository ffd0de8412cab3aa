// Small text helpers for UTF-8 read from files and from SQLite. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace brenvik::sync_host {

bool is_valid_utf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0 when none does there
// (a stray or invalid byte, overlong, a surrogate, past U+10FFFF, or cut short).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// `text` without the Unicode white space (White_Space property) at either end. Expects valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace brenvik::sync_host
