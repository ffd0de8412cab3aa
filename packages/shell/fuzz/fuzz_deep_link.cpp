// The argument list of a later start: the input's lines are the arguments (the first the program
// path). A link, when one is taken, is the one argument after the program path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "brenvik/shell/deep_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') args.emplace_back();
    else args.back().push_back(static_cast<char>(data[i]));
  }
  auto link = brenvik::shell::deep_link_from_args(args, {"com.brenvik.pos"});
  if (link && (args.size() != 2 || *link != args[1])) std::abort();
  return 0;
}
