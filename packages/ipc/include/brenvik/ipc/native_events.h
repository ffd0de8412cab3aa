// The events that native code sends to the pages, in one list.
//
// Pages send events of their own to each other, but never under one of these names: a page that
// could send "oauth-callback" or "sync:status" would hand the till a sign-in or a sync state of its
// own making. The shell refuses such an event from any page. A test reads the program's sources and
// fails when native code sends a name missing here. Constant data; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace brenvik::ipc {

inline constexpr std::array<std::string_view, 10> kNativeEvents = {
    "oauth-callback",       // the sign-in server's callback text
    "deep-link://new-url",  // a link handed over by a later start
    "sync:status",     "sync:changed", "sync:auth-needed", "sync:realtime",  // the sync engine
    "media-cached",    "media-cache-error",                                  // the media cache
    "updater://download",                                                     // an update's download progress
    "test://echo",                                                            // the test hooks
};

// True for exactly the names above (no prefix, no change of case).
constexpr bool is_native_event(std::string_view name) {
  return std::find(kNativeEvents.begin(), kNativeEvents.end(), name) != kNativeEvents.end();
}

}  // namespace brenvik::ipc
