#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "brenvik/desktop_core/opener.h"
#include "brenvik/http/address.h"
#include "brenvik/logging/log.h"
#include "brenvik/platform/app_dirs.h"
#include "brenvik/platform/private_folder.h"
#include "brenvik/shell/automation.h"
#include "brenvik/shell/builtin_plugins.h"
#include "commands.h"
#include "lib/app.h"
#include "lib/updates.h"

namespace brenvik::app {
namespace {

bool env_on(const char* name) {
  const char* v = std::getenv(name);
  return v && std::string_view(v) == "1";
}

// BRENVIK_E2E_SCRIPT names a script run in every page once it has loaded; honoured only together
// with the test hooks.
std::vector<std::string> test_page_scripts() {
  const char* path = std::getenv("BRENVIK_E2E_SCRIPT");
  if (!path || !*path) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read BRENVIK_E2E_SCRIPT ") + path);
  std::ostringstream s;
  s << in.rdbuf();
  return {s.str()};
}

// The shop's databases, the web view's storage (signed-in people's tokens) and the caches are for
// this account alone; made so before anything is written there, and tightened where an older version
// left them readable by everyone.
void make_app_folders_private() {
  try {
    for (const auto& root : {platform::data_dir(), platform::cache_dir()}) {
      platform::make_private_folder(root);
      platform::make_private_folder(root / "webview");
    }
  } catch (const std::exception& e) {
    log::warn(kLogTarget, std::string("application folders not made private: ") + e.what());
  }
}

[[noreturn]] void panic(const std::string& message) {
  log::error(kLogTarget, message);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stdout);
  std::exit(101);
}

}  // namespace

std::optional<std::string> test_ca_file() {
  if (!env_on("BRENVIK_TEST_HOOKS")) return std::nullopt;
  const char* v = std::getenv("BRENVIK_TEST_CA_FILE");
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<MediaTrust> media_trust() {
  if (auto file = test_ca_file()) return MediaTrust{*file, std::nullopt};
  const char* file = std::getenv("BRENVIK_MEDIA_CA_FILE");
  if (!file || !*file) return std::nullopt;
  auto origin = http::origin_of(media_base());
  if (!origin || origin->scheme != "https" || !origin->host_as_written || !http::is_loopback_host(origin->host))
    return std::nullopt;
  return MediaTrust{file, origin->scheme + "://" + origin->host + ":" + origin->port};
}

int process_main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  try {
    return run(std::move(args));
  } catch (const std::exception& e) {
    // A newly installed version that cannot start goes back to the one it replaced.
    fall_back_after_failed_start();
    panic(e.what());
  }
}

void assemble(shell::Shell& app, const AppContext& context, bool test_hooks) {
  // Plugins, in the order the shell initialises them.
  auto& plugins = app.plugins();
  plugins.add("updater");
  plugins.add("store");
  shell::add_deep_link_plugin(plugins, context.plugin_settings["deep-link"]["desktop"]["schemes"]);
  plugins.add("shell");
  plugins.add("sql");
  plugins.add("opener");
  plugins.add("fs");
  shell::add_log_plugin(plugins, [package = context.package_name] {
    return shell::LogSinkSettings{platform::cache_dir() / "logs", package + ".log", 40000};
  });
  app.register_scheme("brenvik-media", media_protocol_handler());
  if (test_hooks) app.register_scheme("brenvik-test", test_scheme_handler());
  shell::add_single_instance_plugin(
      plugins,
      [id = context.identifier] { return shell::default_instance_socket(id, platform::cache_dir()); },
      [](shell::Shell& shell, const shell::SecondStart& start) {
        // Hand the arguments to the deep links and nothing else: no window is raised or focused.
        if (auto links = shell.state().try_get<shell::DeepLinks>()) links->handle(shell, start.args);
      });

  manage_start_state(app.state());
  app.set_window_event_handler([](shell::Shell& shell, std::string_view label, shell::WindowEvent event) {
    on_main_window_event(shell, label, event);
  });
  app.set_setup_hook(setup_hook);
  auto table = std::make_shared<const ipc::CommandTable>(
      build_command_table({.test_hooks = test_hooks,
                           .media_trust = media_trust(),
                           .version = context.version,
                           .plugin_settings = context.plugin_settings,
                           .name = context.product_name,
                           .identifier = context.identifier}));
  app.set_grants(command_grants_for(context, *table));
  app.set_dispatcher([table](ipc::Invoke inv) { return table->dispatch(std::move(inv)); });
}

shell::ShellConfig shell_config(const AppContext& context, bool test_hooks, bool automation) {
  shell::ShellConfig config;
  config.identifier = context.identifier;
  config.app_scheme = "brenvik";
  config.assets = context.assets;
  config.windows = {context.main_window};
  config.page_policies = context.page_policies;
  // A link or window the pages open to an outside address goes to the system browser under the
  // shell's open rule, through the same desktop handler as the opener's.
  if (auto shell = context.plugin_settings.find("shell"); shell != context.plugin_settings.end() && shell->is_object())
    config.open_pattern = shell->value("open", config.open_pattern);
  config.open_in_browser = desktop_core::launch_default_for_uri;
  config.page_config = {{"apiBase", api_base()},
                        {"version", context.version},
                        {"identifier", context.identifier},
                        {"productName", context.product_name}};
  // The pages install their test hook only when they see this; a normal start never carries it.
  if (automation) config.page_config["automation"] = true;
  config.default_rendering = automation;
  // The build's policy names no backend: the pages may reach the one this start was given.
  const auto backend = backend_sources(api_base());
  for (auto& [path, policy] : config.page_policies) policy = with_connect_sources(std::move(policy), backend);
  // A media CDN given to this start: its pictures and videos may load, and the pages form addresses on it.
  if (const auto media = media_sources(media_base()); !media.empty()) {
    config.page_config["mediaBase"] = media_base();
    for (auto& [path, policy] : config.page_policies) {
      policy = with_sources(std::move(policy), "img-src", media);
      policy = with_sources(std::move(policy), "media-src", media);
    }
  }
  try {
    config.storage_dir = platform::data_dir() / "webview";
    config.web_cache_dir = platform::cache_dir() / "webview";
  } catch (const std::exception& e) {
    log::warn(kLogTarget, std::string("web storage without a folder: ") + e.what());
  }
  if (test_hooks) {
    config.page_scripts = test_page_scripts();
    // A test page may fetch from the test scheme under the page policy.
    for (auto& [path, policy] : config.page_policies)
      policy = with_connect_sources(std::move(policy), {"brenvik-test:"});
    config.console_to_stdout = true;
    config.echo_handler = true;
  }
  return config;
}

int run(std::vector<std::string> args) {
  const bool test_hooks = env_on("BRENVIK_TEST_HOOKS");
  AppContext context = obtain_app_context();
  begin_update_start(context.version, args);
  make_app_folders_private();
  const bool automation = shell::automation_requested(args);
  if (automation) use_stand_in_serial_ports();
  shell::ShellConfig config = shell_config(context, test_hooks, automation);
  auto app = shell::Shell::create(std::move(config));
  assemble(*app, context, test_hooks);
  return app->run(std::move(args));
}

}  // namespace brenvik::app
