#include "lib/app.h"

namespace brenvik::app {

void on_main_window_event(ipc::AppHandle& app, std::string_view label, shell::WindowEvent event,
                          void (*close_display)(ipc::AppHandle&)) {
  // Only the destruction counts: a close request may still be turned down.
  if (label == "main" && event == shell::WindowEvent::Destroyed) close_display(app);
}

}  // namespace brenvik::app
