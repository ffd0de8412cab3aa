// Opening a file with the application the desktop associates with its type (GIO's default handler,
// as xdg-open does). Any thread; returns once the launch was handed over, not when the viewer exits.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brenvik::printer_commands {

// nullopt when launched, else the desktop's error text.
std::optional<std::string> open_with_default_application(const std::filesystem::path& file);

}  // namespace brenvik::printer_commands
