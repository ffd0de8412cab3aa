/*
 * Keeps plugins in the order they were added and runs their init functions in that order; a name
 * can be added only once.
 */
#include "brenvik/shell/plugins.h"

#include <stdexcept>

namespace brenvik::shell {

void PluginRegistry::add(std::string name, Init init) {
  if (contains(name)) throw std::logic_error("plugin registered twice: " + name);
  entries_.push_back({std::move(name), std::move(init)});
}

std::vector<std::string> PluginRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

bool PluginRegistry::contains(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.name == name) return true;
  return false;
}

void PluginRegistry::init_all(Shell& shell) const {
  // An exception from one init stops the loop, so later plugins are not initialised.
  for (const auto& e : entries_)
    if (e.init) e.init(shell);
}

}  // namespace brenvik::shell
