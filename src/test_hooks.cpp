#include <cstdio>
#include <mutex>

#include "commands.h"
#include "brenvik/ipc/invoke.h"

namespace brenvik::app {

void register_test_hook_commands(ipc::CommandTable& table) {
  table.add("__test_echo", ipc::Runs::Task, [](ipc::Invoke& inv) {
    inv.app->emit_to(inv.window, "test://echo", inv.args);
    return ipc::Json{{"args", inv.args}, {"window", inv.window}};
  });
  table.add("__test_echo_inline", ipc::Runs::Inline, [](ipc::Invoke& inv) { return inv.args; });
  table.add("__test_report", ipc::Runs::Inline, [](ipc::Invoke& inv) {
    static std::mutex out;
    std::lock_guard lock(out);
    std::string line = "E2E-REPORT " + inv.args.dump(-1, ' ', false, ipc::Json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return ipc::Json(nullptr);
  });
}

}  // namespace brenvik::app
