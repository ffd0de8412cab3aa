/*
 * Registers the display commands the page can call: listing monitors, opening or closing the
 * customer display, writing to a pole display, testing one, and listing serial ports. The two pole
 * commands read their arguments on the calling thread, then pass the slow port write to
 * run_pole_write, which answers through the call's responder once the write has ended. The others
 * return their answer from the handler in the table.
 */
#include "brenvik/displays/commands.h"

#include <memory>

#include "brenvik/displays/customer_display.h"
#include "brenvik/displays/pole_display.h"
#include "brenvik/displays/serial_port_list.h"
#include "brenvik/ipc/invoke.h"
#include "brenvik/logging/log.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::displays {
namespace {

using ipc::Invoke;
using ipc::Json;

// Hands one write to the blocking pool; the call is answered from there. Without an application
// (in-process callers) the write runs on the calling thread.
void run_pole_write(Invoke& inv, std::function<std::optional<std::string>()> write,
                    std::function<std::string(const std::string&)> log_line) {
  // The write reports success as an empty optional and failure as the message itself. The page
  // gets that bare message, the log gets the longer line built by log_line.
  auto done = [respond = inv.respond, log_line = std::move(log_line)](std::optional<std::string> error) {
    if (!error) {
      respond.resolve(nullptr);
      return;
    }
    log::warn(kPoleDisplayLog, log_line(*error));
    respond.reject(Json(*error));
  };
  if (!inv.app) {
    done(write());
    return;
  }
  spawn_pole_display_write(inv.app->runtime(), std::move(write), std::move(done));
}

void write_pole_display(Invoke inv) {
  PoleDisplayProfile profile;
  std::vector<std::string> lines;
  try {
    profile = ipc::arg<PoleDisplayProfile>(inv, "profile");
    lines = ipc::arg<std::vector<std::string>>(inv, "lines");
  } catch (const ipc::CommandError& e) {
    // Bad arguments are answered here and nothing is queued. No sequence number is used up either,
    // so writes already waiting stay valid.
    inv.respond.reject(e.value);
    return;
  }
  // Numbered before the write is queued, so that a later call overtakes every earlier one that is
  // still waiting for the port.
  const std::uint64_t seq = ++POLE_DISPLAY_WRITE_SEQ;
  // Copied out first because the profile is moved into the write closure, and the log line still
  // needs the name.
  const std::string port_name = profile.port_name;
  run_pole_write(
      inv,
      [profile = std::move(profile), lines = std::move(lines), seq] {
        return write_pole_display_lines_blocking(profile, lines, seq);
      },
      [port_name](const std::string& error) { return "pole display: write to " + port_name + " failed: " + error; });
}

void test_pole_display(Invoke inv) {
  PoleDisplayProfile profile;
  try {
    profile = ipc::arg<PoleDisplayProfile>(inv, "profile");
  } catch (const ipc::CommandError& e) {
    inv.respond.reject(e.value);
    return;
  }
  const std::string prefix =
      "pole display: test on " + profile.port_name + " at " + std::to_string(profile.baud_rate) + " baud failed: ";
  run_pole_write(
      inv,
      [profile = std::move(profile)] {
        // Without a sequence number a test is not skipped when a newer write arrives, and it does
        // not cancel writes that are waiting.
        return write_pole_display_lines_blocking(
            profile, {std::begin(kPoleDisplayTestLines), std::end(kPoleDisplayTestLines)}, std::nullopt);
      },
      [prefix](const std::string& error) { return prefix + error; });
}

}  // namespace

void register_display_commands(ipc::CommandTable& table) {
  table.add("customer_display_screens", ipc::Runs::Inline,
            [](Invoke& inv) {
              if (!inv.app) throw ipc::CommandError("The till window isn't open");
              return customer_display_screens(*inv.app);
            });
  table.add("customer_display_sync", ipc::Runs::Task, [](Invoke& inv) {
    const bool enabled = ipc::arg<bool>(inv, "enabled");
    const auto screen = ipc::arg<std::optional<std::string>>(inv, "screen");
    auto state = ipc::state<CustomerDisplayState>(inv, "state");
    return customer_display_sync(*inv.app, *state, enabled, screen);
  });
  table.add_async("write_pole_display", write_pole_display);
  table.add_async("test_pole_display", test_pole_display);
  table.add("list_serial_ports", ipc::Runs::Inline, [](Invoke&) { return to_json(list_serial_ports()); });
}

}  // namespace brenvik::displays
