// Makes this program the desktop's handler of links of the application's scheme.
//
// Writes the desktop entry `<identifier>.desktop` into $XDG_DATA_HOME/applications (default
// ~/.local/share/applications) with MimeType=x-scheme-handler/<scheme> and Exec=<program> %u, and
// names it the scheme's default handler in $XDG_CONFIG_HOME/mimeapps.list (default ~/.config), keeping
// every other line of that file. Rewritten at every start so that a moved program corrects it.
// Runs no external command. Never throws and logs nothing: the caller treats a failure (false) as
// harmless. Call from one thread at a time.
#pragma once

#include <filesystem>
#include <string_view>

#include "brenvik/platform/app_dirs.h"

namespace brenvik::platform {

bool register_deep_link_scheme(std::string_view scheme = kAppIdentifier);

// The same, for a given program file (tests).
bool register_deep_link_scheme(std::string_view scheme, const std::filesystem::path& program);

}  // namespace brenvik::platform
