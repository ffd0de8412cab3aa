// The computer this program runs on.
//
// `computer_name` asks the operating system for the host name (the DNS host name, without a domain
// where the system keeps one apart). Any thread; no state.
#pragma once

#include <optional>
#include <string>

namespace brenvik::platform {

// The host name as the system reports it (bytes, not checked as UTF-8); nullopt when the system
// cannot tell.
std::optional<std::string> computer_name();

}  // namespace brenvik::platform
