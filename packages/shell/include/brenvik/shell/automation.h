// WebDriver automation of the program's own windows, for screen tests. WebKitWebDriver starts the
// program with the arguments its session asks for (screen tests ask for `--automation`) and reaches
// it through the inspector address it puts in the environment; the web context accepts an
// automation session only when that flag was given, so a normal start refuses every automation
// request whatever its environment says.
//
// With the flag, every window's web view is created as controlled by automation (the till window,
// the customer display, receipts: all are browsing contexts the driver can switch to), and they keep
// their pages, bridge and grants. The driver's first request for a browsing context is given the
// first start window; later requests get a new window labelled "automation-<n>" showing about:blank.
// Threads: `automation_requested` is pure; the rest of the automation lives in the shell's main
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenvik::shell {

inline constexpr std::string_view kAutomationFlag = "--automation";

// True when the program's arguments (program path first) carry the automation flag.
inline bool automation_requested(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == kAutomationFlag) return true;
  return false;
}

}  // namespace brenvik::shell
