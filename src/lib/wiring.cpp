// Where the subsystems plug into the application. Each function below is the one place a library
// is connected; until a library is connected its function does the documented minimum.

#include "lib/app.h"

namespace brenvik::app {

void manage_start_state(ipc::StateStore& /*state*/) {
  // Wiring point (customer displays): the display state starts empty and lives for the whole run:
  //   state.manage(std::make_shared<CustomerDisplayState>());
}

shell::Shell::SchemeHandlerFn media_protocol_handler() {
  // Wiring point (media cache): answer each request with serve_media_request(app, request):
  //   return [](ipc::AppHandle& app, const shell::SchemeRequest& r) { return serve_media_request(app, r); };
  // Without it every media request is answered 404 "Not Found".
  return {};
}

void close_customer_display_hook(ipc::AppHandle& /*app*/) {
  // Wiring point (customer displays): close_customer_display(app);
}

void setup_hook(shell::Shell& /*app*/) {
  // Wiring point (shop database and media cache): register the deep-link scheme with the desktop,
  // then setup_native_state(app), which panics when the shop database cannot open.
}

}  // namespace brenvik::app
