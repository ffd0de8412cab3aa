// The customer-display window: a frameless, never-focused, full-screen window showing the page
// "customer-display" on a monitor other than the till's.
//
// `customer_display_screens` runs on the main thread (inline command). `customer_display_sync` runs
// on a runtime worker; its window operations go through the AppHandle, which carries them out on
// the main thread and waits. `close_customer_display` may run on either; the application's
// window-event handler calls it on the main thread when the till window is destroyed. Syncs are not
// serialised here: the pages never have two in flight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "brenvik/displays/customer_display_state.h"
#include "brenvik/ipc/app_handle.h"
#include "brenvik/ipc/responder.h"

namespace brenvik::displays {

inline constexpr const char* kCustomerDisplayLabel = "customer-display";
inline constexpr const char* kCustomerDisplayPage = "customer-display";
inline constexpr const char* kCustomerDisplayTitle = "Brenvik customer display";
inline constexpr std::uint32_t kCustomerDisplayBackground = 0x212521ff;  // rgb(33, 37, 33), opaque
inline constexpr const char* kCustomerDisplayLog = "app_lib::commands::customer_display";

// The monitors in the shell's order as [{id, label, width, height, isTill}]. Throws CommandError
// "The till window isn't open", or the shell's failure to list the monitors.
ipc::Json customer_display_screens(ipc::AppHandle& app);

// Makes the window match the wanted state and answers {open, screenId}. `screen` is the wanted
// monitor key (none: any monitor but the till's). Throws CommandError with the page's text on failure.
ipc::Json customer_display_sync(ipc::AppHandle& app, CustomerDisplayState& state, bool enabled,
                                const std::optional<std::string>& screen);

// Closes the window when it exists (a failure is logged) and forgets its monitor. Never fails; does
// nothing to the state when none is managed.
void close_customer_display(ipc::AppHandle& app);

}  // namespace brenvik::displays
