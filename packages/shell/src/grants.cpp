/*
 * Decides whether a window may run a command and, if not, words the refusal. Commands starting
 * with "plugin:" need a permission that names them for the "local" context; others are checked
 * only once they are governed, by a grant naming them or by a call to govern(). Window labels are
 * matched against glob patterns in which "*" stands for any run of characters.
 */
#include "brenvik/shell/grants.h"

#include <algorithm>

namespace brenvik::shell {
namespace {

bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return window_pattern_matches(p, label); });
}

}  // namespace

bool window_pattern_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last "*": linear enough for labels, no recursion.
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // Let the last "*" take one more character and retry: "a*bc" on "abbc" first fails at the
      // second "b", then restarts there and matches.
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Grants::Grants(std::vector<CommandGrant> commands, std::vector<PermissionGrant> permissions)
    : commands_(std::move(commands)), permissions_(std::move(permissions)) {
  // Naming a command in a grant also closes it to windows that no grant for it matches.
  for (const auto& g : commands_) governed_.insert(g.commands.begin(), g.commands.end());
}

void Grants::govern(std::string command) { governed_.insert(std::move(command)); }

std::optional<std::string> Grants::refusal(std::string_view label, std::string_view command) const {
  if (command.starts_with("plugin:")) {
    for (const auto& g : permissions_)
      if (g.key == command && g.context == "local" && any_pattern_matches(g.windows, label)) return std::nullopt;
    return refusal_text(label, command);
  }
  if (!governed_.contains(command)) return std::nullopt;
  for (const auto& g : commands_)
    if (any_pattern_matches(g.windows, label) && std::find(g.commands.begin(), g.commands.end(), command) != g.commands.end())
      return std::nullopt;
  return refusal_text(label, command);
}

std::string refusal_text(std::string_view label, std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" is not allowed in window ").append(label);
  return text;
}

}  // namespace brenvik::shell
