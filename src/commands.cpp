// Every command of the pages, library by library. Inline commands (get_device_info,
// start_oauth_server, list_serial_ports, customer_display_screens) are registered with Runs::Inline
// by their libraries; every other command runs as a task. A command whose library is not built yet
// is simply absent and answers "Command <name> not found".
#include "commands.h"

#include <cstdlib>
#include <utility>

#include "brenvik/catalog/catalog.h"
#include "brenvik/desktop_core/file_write.h"
#include "brenvik/desktop_core/opener.h"
#include "brenvik/desktop_core/utility_commands.h"
#include "brenvik/displays/commands.h"
#include "brenvik/media_commands/commands.h"
#include "brenvik/printer_commands/printer_commands.h"
#include "brenvik/printer_commands/scan_setting.h"
#include "brenvik/sync_host/db_commands.h"
#include "brenvik/sync_host/sync_commands.h"
#include "brenvik/sync_host/sync_fetch.h"
#include "brenvik/webp_encode/webp_encode.h"
#include "lib/updates.h"

namespace brenvik::app {

ipc::CommandTable build_command_table(const CommandOptions& options) {
  ipc::CommandTable table;
  sync_host::register_db_commands(table);
  catalog::register_catalog_commands(table);
  desktop_core::register_utility_commands(table);
  desktop_core::register_opener_commands(table);
  desktop_core::register_file_write_commands(table);
  sync_host::register_sync_commands(table);
  sync_host::register_sync_fetch_command(table);
  printer_commands::PrinterCommandOptions printing;
  printer_commands::apply_scan_setting(printing.discovery,
                                       std::getenv(printer_commands::kPrinterScanVariable));
  if (options.media_trust) {
    printing.images.ca_file = options.media_trust->ca_file;
    printing.images.ca_origin = options.media_trust->origin;
  }
  printer_commands::register_printer_commands(table, std::move(printing));
  media::register_media_commands(table);
  displays::register_display_commands(table);
  webp_encode::register_webp_commands(table);
  updater::register_updater_commands(table, updater_settings(options.version, options.plugin_settings));
  // What the program is, for the pages (a support request names the version it came from).
  for (const auto& [query, answer] : {std::pair{"plugin:app|name", options.name},
                                      std::pair{"plugin:app|version", options.version},
                                      std::pair{"plugin:app|identifier", options.identifier}})
    table.add(query, ipc::Runs::Inline, [answer](ipc::Invoke&) -> ipc::Json { return answer; });
  if (options.test_hooks) register_test_hook_commands(table);
  return table;
}

}  // namespace brenvik::app
