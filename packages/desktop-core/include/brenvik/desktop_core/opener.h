// The opener's `open_url`: an address handed to the desktop's default handler (the system browser
// for http and https, the mail program for mailto), only when it lies inside the opener's scopes.
//
//   plugin:opener|open_url   task  (url) -> null
//
// Thread rule: the launch runs on the blocking pool (GIO may start a helper and wait for it); the
// launcher must be callable from any thread. Register once at start-up, before the first dispatch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik::ipc {
class CommandTable;
}

namespace brenvik::desktop_core {

// nullopt when the launch was handed over, else the desktop's error text.
using UriLauncher = std::function<std::optional<std::string>(const std::string& uri)>;

// The opener's scopes: mailto:, tel:, http:// and https:// for every window, and data:text/html and
// blob: addresses. Compared case-sensitively as written; an address with a control character,
// a space or a backslash is outside every scope.
bool opener_url_allowed(std::string_view url);

// GIO's default handler for the address's scheme.
std::optional<std::string> launch_default_for_uri(const std::string& uri);

void register_opener_commands(ipc::CommandTable& table, UriLauncher launch = launch_default_for_uri);

}  // namespace brenvik::desktop_core
