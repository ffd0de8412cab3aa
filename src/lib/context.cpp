#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "assets/embedded.h"
#include "lib/app.h"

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
  return ctx;
}

AppContext obtain_app_context() {
  struct Job {
    AppContext context;
    std::exception_ptr failure;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        try {
          j->context = build_app_context();
        } catch (...) {
          j->failure = std::current_exception();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.failure) {
    try {
      std::rethrow_exception(job.failure);
    } catch (const std::exception& e) {
      throw std::runtime_error(
          std::string("the generated application context panicked during its creation: ") + e.what());
    }
  }
  return std::move(job.context);
}

std::string api_base() {
  const char* v = std::getenv("BRENVIK_API_BASE");
  return v && *v ? v : "http://127.0.0.1:8787";
}

}  // namespace brenvik::app
