// The application's data and cache directories.
//
// Data: $BRENVIK_DATA_DIR, else $XDG_DATA_HOME/com.brenvik.pos, else ~/.local/share/com.brenvik.pos.
// Cache: $BRENVIK_CACHE_DIR, else $XDG_CACHE_HOME/com.brenvik.pos, else ~/.cache/com.brenvik.pos.
// Nothing is created here. Fails (std::runtime_error) when neither the override, the XDG variable nor
// HOME gives a folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace brenvik::platform {

inline constexpr std::string_view kAppIdentifier = "com.brenvik.pos";

std::filesystem::path data_dir();
std::filesystem::path cache_dir();

}  // namespace brenvik::platform
