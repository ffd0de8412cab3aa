// child_process_abort_helper PROGRAM [ARGS...]: starts PROGRAM as a test fixture would, with this
// process's standard output, prints the child's pid on its own line and aborts.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brenvik/test_support/child_process.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto child = brenvik::test_support::ChildProcess::spawn(args, {}, &error);
  if (!child) {
    std::fprintf(stderr, "cannot start: %s\n", error.c_str());
    return 2;
  }
  std::printf("%d\n", static_cast<int>(child->pid()));
  std::fflush(stdout);
  std::abort();
}
