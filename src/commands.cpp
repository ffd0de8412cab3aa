// Every command of the pages, library by library. Inline commands (get_device_info,
// start_oauth_server, list_serial_ports, customer_display_screens) are registered with Runs::Inline
// by their libraries; every other command runs as a task. A command whose library is not built yet
// is simply absent and answers "Command <name> not found".
#include "commands.h"

namespace brenvik::app {

ipc::CommandTable build_command_table(const CommandOptions& options) {
  ipc::CommandTable table;
  // Wiring points, one line per library, in this order:
  //   register_db_commands(table);         db_use_user, execute_local, execute_local_transaction, query_local
  //   register_catalog_commands(table);    hydrate_catalog
  //   register_desktop_commands(table);    get_device_info, start_oauth_server, reverse_geocode,
  //                                        test_download_speed
  //   register_sync_commands(table);       sync_* (twelve)
  //   register_print_commands(table);      html_to_pdf, list_printers, printer_* (seven)
  //   register_media_commands(table);      resolve_media ... cleanup_cache (twelve)
  //   register_display_commands(table);    customer_display_screens, customer_display_sync,
  //                                        write_pole_display, test_pole_display, list_serial_ports
  if (options.test_hooks) register_test_hook_commands(table);
  return table;
}

}  // namespace brenvik::app
