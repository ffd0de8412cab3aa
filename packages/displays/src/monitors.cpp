/*
 * Identifies monitors by a string key, so that the till's own monitor can be recognised and kept
 * out of the choice for the customer display.
 */
#include "brenvik/displays/monitors.h"

#include <exception>

#include "brenvik/ipc/invoke.h"
#include "unicode_space.h"

namespace brenvik::displays {

std::string monitor_key(const ipc::Monitor& monitor) {
  if (monitor.name && !detail::is_blank(*monitor.name)) return *monitor.name;
  // A monitor with no usable name is known by its size and position, such as 1024x768@-1024,0, so
  // moving or resizing it changes its key.
  return std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + "@" + std::to_string(monitor.x) +
         "," + std::to_string(monitor.y);
}

std::string main_window(ipc::AppHandle& app) {
  if (!app.has_window(kTillWindowLabel)) throw ipc::CommandError("The till window isn't open");
  return kTillWindowLabel;
}

std::optional<std::string> till_monitor_key(ipc::AppHandle& app) {
  std::optional<ipc::Monitor> monitor;
  try {
    monitor = app.current_monitor(kTillWindowLabel);
  } catch (const std::exception&) {
  }
  // Reached both when the query throws and when it finds no monitor.
  if (!monitor) {
    try {
      monitor = app.primary_monitor();
    } catch (const std::exception&) {
    }
  }
  if (!monitor) return std::nullopt;
  return monitor_key(*monitor);
}

bool is_other_screen(const ipc::Monitor& monitor, const std::optional<std::string>& till_key) {
  // With the till's monitor unknown, every monitor counts as another screen.
  return !till_key || monitor_key(monitor) != *till_key;
}

}  // namespace brenvik::displays
