// Where a window of the application may go. The windows show the application's own pages and
// nothing else: a page that follows a link or opens a window to an outside address would otherwise
// replace the till with a remote page that has no way back. An address that matches the shell's open
// rule (https only) is handed to the system browser instead; everything else is refused.
//
// Pure; any thread. The web view's policy signal (windows.cpp) asks it for every navigation and
// new-window request of a page.
#pragma once

#include <regex>
#include <string>
#include <string_view>

namespace brenvik::shell {

enum class NavigationKind {
  Navigation,  // a link, a form, a script changing the location, a reload
  NewWindow,   // a link with a target, window.open
};

enum class NavigationVerdict {
  Stay,           // the window goes there
  OpenInBrowser,  // the window stays; the address goes to the system browser
  Refuse,         // nothing happens
};

class NavigationPolicy {
 public:
  // `app_scheme`: the scheme of the application's own origin (<app_scheme>://localhost/).
  // `open_pattern`: the shell's open rule, an ECMAScript regular expression an address must match
  // before it is handed to the system. Throws std::regex_error for a pattern that does not compile.
  NavigationPolicy(std::string app_scheme, std::string_view open_pattern);

  // New windows are never made: an address for one is opened in the browser or refused. A window
  // stays only on the application's own origin. Any other scheme is refused: the media scheme (it
  // serves pictures, not pages) and about:blank too, which would leave the window with no page and
  // no bridge; the shell's own load of a window's first address does not ask this policy.
  NavigationVerdict decide(std::string_view url, NavigationKind kind) const;

 private:
  bool own_origin(std::string_view url) const;
  bool may_open(std::string_view url) const;

  std::string own_prefix_;  // "<app_scheme>://localhost/"
  std::regex open_;
};

}  // namespace brenvik::shell
