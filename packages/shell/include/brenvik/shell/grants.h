// Which window may call which command. Every call a page makes is checked against these grants
// before it reaches the dispatcher.
//
// A grant names window-label patterns: globs where "*" stands for any run of characters (so
// "receipt-*" is every label beginning with "receipt-"). Application commands are granted by name;
// plugin commands by their key "plugin:<plugin>|<command>". A plugin key, and any application command
// the grants govern, is refused to a window that no grant gives it to. A name nobody governs passes
// through, so the dispatcher can answer it as unknown. Immutable after construction; any thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::shell {

struct CommandGrant {
  std::vector<std::string> windows;   // label patterns
  std::vector<std::string> commands;  // application command names
};

struct PermissionGrant {
  std::string key;                   // "plugin:fs|read_file"
  std::vector<std::string> windows;  // label patterns
  std::string context = "local";     // only grants for the application's own pages count
};

bool window_pattern_matches(std::string_view pattern, std::string_view label);

class Grants {
 public:
  Grants(std::vector<CommandGrant> commands, std::vector<PermissionGrant> permissions);

  // Makes `command` governed even when no grant names it, so that it is refused everywhere unless
  // granted.
  void govern(std::string command);

  // Nothing when `label` may call `command`; otherwise the text the call is rejected with.
  std::optional<std::string> refusal(std::string_view label, std::string_view command) const;

  const std::vector<CommandGrant>& command_grants() const { return commands_; }
  const std::vector<PermissionGrant>& permission_grants() const { return permissions_; }

 private:
  std::vector<CommandGrant> commands_;
  std::vector<PermissionGrant> permissions_;
  std::set<std::string, std::less<>> governed_;
};

// "Command <command> is not allowed in window <label>"
std::string refusal_text(std::string_view label, std::string_view command);

}  // namespace brenvik::shell
