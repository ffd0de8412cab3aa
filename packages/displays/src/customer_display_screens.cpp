/*
 * Describes the monitors for the page to choose from; the id is the key that customer_display_sync
 * compares with the wanted screen.
 */
#include "brenvik/displays/customer_display.h"
#include "brenvik/displays/monitors.h"

namespace brenvik::displays {

ipc::Json customer_display_screens(ipc::AppHandle& app) {
  // Called only for its throw when the till window isn't open.
  main_window(app);
  const auto till_key = till_monitor_key(app);
  const auto monitors = app.monitors();
  ipc::Json screens = ipc::Json::array();
  std::size_t n = 0;
  for (const auto& monitor : monitors) {
    ++n;
    const std::string id = monitor_key(monitor);
    ipc::Json screen = ipc::Json::object();
    screen["id"] = id;
    // The number counts named monitors too: an unnamed third one is "Screen 3".
    screen["label"] = monitor.name ? *monitor.name : "Screen " + std::to_string(n);
    screen["width"] = monitor.width;
    screen["height"] = monitor.height;
    screen["isTill"] = till_key.has_value() && *till_key == id;
    screens.push_back(std::move(screen));
  }
  return screens;
}

}  // namespace brenvik::displays
