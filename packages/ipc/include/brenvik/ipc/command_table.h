// The table of the pages' commands and the dispatch of one call.
//
// Each subsystem registers its commands with `add_*`; a name registered twice throws at start-up.
// Matching is exact (byte for byte). Inline commands run on the calling (main) thread before
// `dispatch` returns; every other command is moved into a task on the runtime.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "brenvik/ipc/invoke.h"

namespace brenvik::ipc {

enum class Runs { Inline, Task };

class CommandTable {
 public:
  // A body that answers by returning (or throwing CommandError / any std::exception).
  using Body = std::function<Json(Invoke&)>;
  // A body that owns the call and answers `inv.respond` itself, possibly later from another thread.
  using AsyncBody = std::function<void(Invoke)>;

  void add(std::string name, Runs runs, Body body);
  // A task unless `runs` is Inline: then the body starts on the calling (main) thread before
  // `dispatch` returns and may answer there or hand the call on; it must not block and answers its
  // own failures.
  void add_async(std::string name, AsyncBody body, Runs runs = Runs::Task);

  bool contains(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }
  std::vector<std::string> names() const;  // sorted

  // Routes one call. Without an application (`inv.app` null) every command runs on the calling thread. Returns false for an unknown name, after dropping the call unanswered; the
  // shell then rejects it with "Command <name> not found".
  bool dispatch(Invoke inv) const;

 private:
  struct Entry {
    Runs runs;
    AsyncBody body;
  };
  std::map<std::string, Entry, std::less<>> commands_;
};

// Runs a returning body and answers the call with its result or its failure.
void answer_with(Invoke& inv, const CommandTable::Body& body);

}  // namespace brenvik::ipc
