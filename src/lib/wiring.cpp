// Where the subsystems plug into the application. Each function below is the one place a library
// is connected.

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brenvik/displays/customer_display.h"
#include "brenvik/displays/customer_display_state.h"
#include "brenvik/displays/pole_display.h"
#include "brenvik/logging/log.h"
#include "brenvik/media_commands/scheme.h"
#include "brenvik/media_commands/setup.h"
#include "brenvik/platform/deep_link_registration.h"
#include "brenvik/sync_host/setup.h"
#include "lib/app.h"
#include "lib/updates.h"

namespace brenvik::app {

void manage_start_state(ipc::StateStore& state) { displays::manage_customer_display_state(state); }

shell::Shell::SchemeHandlerFn media_protocol_handler() {
  // The handler resolves the cache directory itself, so cached media is served even when the media
  // cache's database failed to open.
  return [](ipc::AppHandle&, const shell::SchemeRequest& request) {
    media::MediaSchemeResponse answer = media::serve_media_request({request.path, request.headers});
    shell::SchemeResponse response;
    response.status = static_cast<unsigned>(answer.status);
    response.headers = std::move(answer.headers);
    response.body = std::move(answer.body);
    return response;
  };
}

void close_customer_display_hook(ipc::AppHandle& app) { displays::close_customer_display(app); }

void use_stand_in_serial_ports() {
  const char* list = std::getenv("BRENVIK_TEST_SERIAL_PORTS");
  if (!list || !*list) return;
  std::vector<std::string> ports;
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto cut = rest.find(':');
    if (auto port = rest.substr(0, cut); !port.empty()) ports.emplace_back(port);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  log::warn(kLogTarget, "pole display: serial ports taken from BRENVIK_TEST_SERIAL_PORTS (automation start)");
  displays::set_serial_port_lister([ports] { return ports; });
}

namespace {

// Opens the media cache (optional: without it pictures are fetched by the pages) and then the active
// user's shop database (required: without it the person is told why, and the program ends with
// kNoShopDatabaseStatus).
void setup_native_state(shell::Shell& app) {
  auto media_settings = media::default_media_cache_settings();
  if (auto trust = media_trust(); media_settings && trust) {
    media_settings->ca_file = trust->ca_file;
    media_settings->ca_origin = trust->origin;
  }
  media::setup_media_cache(app.shared_from_this(), media_settings);
  try {
    app.state().manage(sync_host::open_shop_database(app.runtime()));
  } catch (const sync_host::ShopDatabaseUnavailable& e) {
    if (e.disk_full())
      app.end_start_with_message(kNoShopDatabaseStatus, "The disk is full",
                                 "Free some space on the disk that holds " + e.data_dir().string() +
                                     " and start the program again.\n\n(" + e.cause() + ")");
    else
      app.end_start_with_message(kNoShopDatabaseStatus, "The shop's data could not be opened", e.what());
  }
}

}  // namespace

void setup_hook(shell::Shell& app) {
  // The window is open and the pages have not yet upgraded the shop schema: from here on a new
  // version is kept, and going back to the old one would no longer be safe.
  mark_update_good();
  // Only now is this the installation's one instance: an install under way elsewhere is not cut off.
  clear_update_leftovers();
  // Not fatal: links simply won't open the till until the next start registers again.
  platform::register_deep_link_scheme();
  setup_native_state(app);
}

}  // namespace brenvik::app
