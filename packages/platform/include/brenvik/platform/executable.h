// Where the running program lives.
//
// `executable_path` is the program file as the kernel knows it (symlinks resolved); none when it
// cannot be determined. `resource_dir` is the folder that holds it, where the program's assets ship.
// Any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace brenvik::platform {

std::optional<std::filesystem::path> executable_path();
std::optional<std::filesystem::path> resource_dir();

}  // namespace brenvik::platform
