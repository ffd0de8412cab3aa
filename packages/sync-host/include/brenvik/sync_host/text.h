// Small text helpers for UTF-8 read from files and from SQLite. Pure functions; any thread.
#pragma once

#include <string_view>

namespace brenvik::sync_host {

bool is_valid_utf8(std::string_view text);

// `text` without the Unicode white space (White_Space property) at either end. Expects valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace brenvik::sync_host
