/*
 * Produces the application context and what is derived from it at start-up. obtain_app_context
 * runs build_app_context through run_on_thread_with_stack and carries the result or the exception
 * back to the caller. command_grants_for then combines a context's grants with the names in a
 * command table, and two small readers take the base addresses from the environment.
 */
#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "assets/embedded.h"
#include "lib/app.h"
#include "lib/updates.h"

namespace brenvik::app {

AppContext build_app_context() {
  AppContext ctx;
  ctx.main_window.label = "main";
  ctx.main_window.url = "index.html";
  ctx.main_window.title = "Brenvik";
  ctx.main_window.width = 800;
  ctx.main_window.height = 600;
  ctx.main_window.background_rgba = 0x212521ff;
  ctx.plugin_settings = ipc::Json::object();
  ctx.plugin_settings["deep-link"] = {{"desktop", {{"schemes", {"com.brenvik.pos"}}}}};
  ctx.plugin_settings["shell"] = {{"open", "^https://"}};
  ctx.plugin_settings["sql"] = {{"preload", {"sqlite:brenvik.db"}}};
  // The release build configures its own update endpoint and public key; none is built in here.
  ctx.plugin_settings["updater"] = {
      {"active", true}, {"dialog", false}, {"endpoints", ipc::Json::array()}, {"pubkey", ""}};
  ctx.assets = &embedded_assets();
  // Must follow the defaults, which it overwrites; when it returns false they simply stand, so the
  // result is not checked. apply_update_build comes last and so sees the settings as filled in.
  fill_built_context(ctx);
  apply_update_build(ctx);
  return ctx;
}

std::shared_ptr<const shell::Grants> command_grants_for(const AppContext& context, const ipc::CommandTable& table) {
  std::vector<shell::CommandGrant> commands = context.command_grants;
  std::vector<std::string> names = table.names();
  // Test commands are left out of this fallback because they get a grant of their own below,
  // whether or not the context brought grants.
  if (commands.empty()) {
    shell::CommandGrant main{{"main"}, {}};
    for (const auto& n : names)
      if (!n.starts_with("__test_")) main.commands.push_back(n);
    commands.push_back(std::move(main));
  }
  shell::CommandGrant test_hooks{{"*"}, {}};
  for (const auto& n : names)
    if (n.starts_with("__test_")) test_hooks.commands.push_back(n);
  if (!test_hooks.commands.empty()) commands.push_back(std::move(test_hooks));
  auto grants = std::make_shared<shell::Grants>(std::move(commands), context.permission_grants);
  // Moves the names out of the vector, so nothing after this loop may use them.
  for (auto& n : names) grants->govern(std::move(n));
  return grants;
}

void run_on_thread_with_stack(const std::function<void()>& fn, std::size_t stack_bytes) {
  // Lives on the caller's stack while the new thread holds a pointer to it, which stays valid
  // because pthread_join comes before the return.
  struct Job {
    const std::function<void()>* fn;
    std::exception_ptr failure;
  } job{&fn, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // A refused stack size skips the thread's creation, and both failures reach the same check of
  // rc.
  if (rc == 0)
    rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
          auto* j = static_cast<Job*>(p);
          // An exception escaping a thread's start routine would end the process, so it is stored
          // here and rethrown by the caller after the join.
          try {
            (*j->fn)();
          } catch (...) {
            j->failure = std::current_exception();
          }
          return nullptr;
        },
        &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
}

AppContext obtain_app_context() {
  AppContext context;
  try {
    run_on_thread_with_stack([&] { context = build_app_context(); }, kContextStackBytes);
  } catch (const std::exception& e) {
    // The message text alone tells a thread that could not start from a failure inside the
    // builder, so it must stay identical to the one thrown in run_on_thread_with_stack.
    if (std::string_view(e.what()) == "unable to create thread with 8MiB stack") throw;
    throw std::runtime_error(std::string("the generated application context panicked during its creation: ") +
                             e.what());
  }
  return context;
}

std::string api_base() {
  const char* v = std::getenv("BRENVIK_API_BASE");
  // A variable set to the empty string counts as unset.
  return v && *v ? v : "http://127.0.0.1:8787";
}

std::string media_base() {
  const char* v = std::getenv("BRENVIK_MEDIA_BASE");
  return v && *v ? v : "";
}

}  // namespace brenvik::app
