// The monitors as the customer displays see them: each monitor's stable key, the till window and
// the monitor it stands on.
//
// The key is what the pages store as the chosen screen and what `customer_display_screens` and
// `customer_display_sync` answer as `id` and `screenId`. The window-shell questions may be asked
// from any thread (the shell answers them on its main thread).
#pragma once

#include <optional>
#include <string>

#include "brenvik/ipc/app_handle.h"

namespace brenvik::displays {

inline constexpr const char* kTillWindowLabel = "main";

// The monitor's name exactly as reported when it holds anything besides white space; otherwise
// "<width>x<height>@<x>,<y>" in physical pixels, e.g. "1920x1080@-1920,0".
std::string monitor_key(const ipc::Monitor& monitor);

// The till window's label; throws CommandError "The till window isn't open" when there is none.
std::string main_window(ipc::AppHandle& app);

// The key of the monitor the till window is on, else of the primary monitor, else none. The shell's
// failures count as "not known".
std::optional<std::string> till_monitor_key(ipc::AppHandle& app);

// Whether the customer display may use `monitor`: every monitor but the till's (all of them when
// the till's is not known).
bool is_other_screen(const ipc::Monitor& monitor, const std::optional<std::string>& till_key);

}  // namespace brenvik::displays
