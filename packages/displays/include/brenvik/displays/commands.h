// The pages' commands of the customer displays:
//   customer_display_screens (inline), customer_display_sync (task), write_pole_display (task),
//   test_pole_display (task), list_serial_ports (inline).
// Call once at start-up, before the shell dispatches anything. `customer_display_sync` needs the
// managed CustomerDisplayState (manage_customer_display_state); the application's window-event
// handler calls close_customer_display when the till window is destroyed.
#pragma once

#include "brenvik/ipc/command_table.h"

namespace brenvik::displays {

void register_display_commands(ipc::CommandTable& table);

}  // namespace brenvik::displays
