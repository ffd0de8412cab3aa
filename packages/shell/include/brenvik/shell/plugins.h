// The window shell's plugins: named entries initialised in the order they were registered, before
// the first window exists.
//
// Registration and initialisation happen on the main thread during start-up. An `init` that throws
// ends the start ("running the application failed: ...").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::shell {

class Shell;

class PluginRegistry {
 public:
  using Init = std::function<void(Shell&)>;

  // Throws std::logic_error for a name registered twice.
  void add(std::string name, Init init = {});
  std::vector<std::string> names() const;
  bool contains(std::string_view name) const;

  void init_all(Shell& shell) const;

 private:
  struct Entry {
    std::string name;
    Init init;
  };
  std::vector<Entry> entries_;
};

}  // namespace brenvik::shell
