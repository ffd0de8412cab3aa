// The device and network utility commands and the sign-in server command, for the dispatcher.
//
//   start_oauth_server   inline  -> the bound port
//   get_device_info      inline  -> {device_name, os}
//   test_download_speed  task    -> {mbps, bytes_downloaded, duration_ms}
//   reverse_geocode      task    (lat, lng) -> the first formatted address, or ""
//
// The two task commands do their blocking HTTP on the runtime's blocking pool. Register once at
// start-up, before the first dispatch.
#pragma once

namespace brenvik::ipc {
class CommandTable;
}

namespace brenvik::desktop_core {

void register_utility_commands(ipc::CommandTable& table);

}  // namespace brenvik::desktop_core
