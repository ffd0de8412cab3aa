#include <exception>
#include <vector>

#include "brenvik/displays/customer_display.h"
#include "brenvik/displays/monitors.h"
#include "brenvik/ipc/invoke.h"
#include "brenvik/logging/log.h"

namespace brenvik::displays {
namespace {

ipc::Json sync_result(const std::optional<std::string>& screen_id) {
  ipc::Json result = ipc::Json::object();
  result["open"] = screen_id.has_value();
  result["screenId"] = screen_id ? ipc::Json(*screen_id) : ipc::Json(nullptr);
  return result;
}

ipc::WindowSpec display_window_on(const ipc::Monitor& target) {
  ipc::WindowSpec spec;
  spec.label = kCustomerDisplayLabel;
  spec.url = kCustomerDisplayPage;
  spec.title = kCustomerDisplayTitle;
  spec.decorations = false;
  // The cashier keeps typing at the till: the display must never take the keyboard.
  spec.focusable = false;
  spec.skip_taskbar = true;
  spec.resizable = false;
  // The page's own colour from the first moment, so the shopper never sees a white flash.
  spec.background_rgba = kCustomerDisplayBackground;
  // Built full screen on its monitor before it is shown, so it never flashes up elsewhere (under
  // Wayland a full-screen output is the only placement a client can ask for).
  spec.fullscreen = true;
  spec.monitor = target;
  return spec;
}

}  // namespace

void close_customer_display(ipc::AppHandle& app) {
  if (app.has_window(kCustomerDisplayLabel)) {
    try {
      app.close_window(kCustomerDisplayLabel);
    } catch (const std::exception& e) {
      log::warn(kCustomerDisplayLog, std::string("customer_display: close failed: ") + e.what());
    }
  }
  if (auto state = app.state().try_get<CustomerDisplayState>()) state->set_screen_id(std::nullopt);
}

ipc::Json customer_display_sync(ipc::AppHandle& app, CustomerDisplayState& state, bool enabled,
                                const std::optional<std::string>& screen) {
  if (!enabled) {
    close_customer_display(app);
    return sync_result(std::nullopt);
  }
  main_window(app);
  const auto till_key = till_monitor_key(app);
  std::vector<ipc::Monitor> candidates;
  for (auto& monitor : app.monitors())
    if (is_other_screen(monitor, till_key)) candidates.push_back(std::move(monitor));
  if (candidates.empty()) {
    close_customer_display(app);
    return sync_result(std::nullopt);
  }

  // The wanted monitor may be unplugged or now hold the till: then any other monitor will do.
  const ipc::Monitor* target = &candidates.front();
  if (screen)
    for (const auto& monitor : candidates)
      if (monitor_key(monitor) == *screen) {
        target = &monitor;
        break;
      }
  const std::string target_key = monitor_key(*target);

  const auto stored = state.screen_id();
  if (stored == target_key && app.has_window(kCustomerDisplayLabel)) return sync_result(stored);

  close_customer_display(app);
  state.set_screen_id(std::nullopt);
  try {
    app.create_window(display_window_on(*target));
  } catch (const std::exception& e) {
    throw ipc::CommandError(std::string("Couldn't open the customer display: ") + e.what());
  }
  state.set_screen_id(target_key);
  return sync_result(target_key);
}

}  // namespace brenvik::displays
