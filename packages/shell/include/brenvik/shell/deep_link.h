// Deep links handed over by a second start of the program.
//
// The pages hear of a link through the event "deep-link://new-url" with a JSON array holding it.
// Only the argument list of a program started for a link counts: exactly one argument after the
// program path, a URL of one of the registered schemes. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::shell {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// `args` includes the program path at [0]. Scheme names compare without regard to case, as URL
// schemes do.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

}  // namespace brenvik::shell
