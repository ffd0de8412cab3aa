// Version texts as the updater compares them: MAJOR.MINOR.PATCH with an optional "-pre.release"
// part (lower than the same version without it). Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace brenvik::updater {

// -1, 0 or 1; none when either text is not such a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// A version text that may also serve as a folder name.
bool is_version(std::string_view v);

}  // namespace brenvik::updater
