/*
 * Registers the commands for sign-in, device information, speed test and reverse geocoding. The
 * first two run inline on the caller's thread, while the two that wait for the network are moved
 * to the runtime's blocking pool. Failures of the network commands are logged and then passed on
 * unchanged.
 */
#include "brenvik/desktop_core/utility_commands.h"

#include <cstdlib>

#include "brenvik/desktop_core/device_info.h"
#include "brenvik/desktop_core/endpoints.h"
#include "brenvik/desktop_core/oauth_server.h"
#include "brenvik/desktop_core/reverse_geocode.h"
#include "brenvik/desktop_core/speed_test.h"
#include "brenvik/ipc/command_table.h"
#include "brenvik/logging/log.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::desktop_core {
namespace {

using ipc::Json;

// HTTP blocks for as long as the network takes: keep it off the task workers.
void answer_on_blocking_pool(ipc::Invoke inv, ipc::CommandTable::Body body) {
  // Without an application there is no runtime to borrow a thread from, so the body runs right
  // here.
  if (!inv.app) {
    ipc::answer_with(inv, body);
    return;
  }
  // The runtime is looked up before the capture moves `inv` away, since C++17 evaluates the called
  // object ahead of its arguments.
  inv.app->runtime().spawn_blocking(
      [inv = std::move(inv), body = std::move(body)]() mutable { ipc::answer_with(inv, body); });
}

template <class F>
Json logging_failure(std::string_view target, std::string_view what, F&& run) {
  // The bare `throw` keeps the exception's original type for whoever turns it into an answer.
  try {
    return run();
  } catch (const std::exception& e) {
    log::warn(target, std::string(what) + " failed: " + e.what());
    throw;
  }
}

std::optional<std::string> geocode_key() {
  // Read anew for each request. An unset variable gives nullopt, a variable set to nothing gives
  // an empty string.
  const char* value = std::getenv("OPENCAGE_API_KEY");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

void register_utility_commands(ipc::CommandTable& table) {
  table.add("start_oauth_server", ipc::Runs::Inline, [](ipc::Invoke& inv) -> Json {
    if (!inv.app) throw std::runtime_error("no application to receive the sign-in callback");
    return start_oauth_server(inv.app);
  });

  table.add("get_device_info", ipc::Runs::Inline,
            [](ipc::Invoke&) -> Json { return to_json(get_device_info()); });

  table.add_async("test_download_speed", [](ipc::Invoke inv) {
    answer_on_blocking_pool(std::move(inv), [](ipc::Invoke&) -> Json {
      return logging_failure("brenvik_desktop_core::commands::network", "speed test",
                             [] { return to_json(test_download_speed(speed_test_base())); });
    });
  });

  table.add_async("reverse_geocode", [](ipc::Invoke inv) {
    double lat = 0, lng = 0;
    // Arguments are read before `inv` is moved, so a missing or mistyped one is rejected at once
    // without taking up a pool thread.
    try {
      lat = ipc::arg<double>(inv, "lat");
      lng = ipc::arg<double>(inv, "lng");
    } catch (const ipc::CommandError& e) {
      inv.respond.reject(e.value);
      return;
    }
    answer_on_blocking_pool(std::move(inv), [lat, lng](ipc::Invoke&) -> Json {
      return logging_failure("brenvik_desktop_core::commands::userlocation", "reverse geocoding",
                             [&] { return Json(reverse_geocode(lat, lng, geocode_base(), geocode_key())); });
    });
  });
}

}  // namespace brenvik::desktop_core
