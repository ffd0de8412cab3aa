/*
 * Builds the shell and runs it from start to exit on the GTK main thread. create sets the engine
 * variables first, the registration calls fill Impl, and run initialises plugins, opens GTK and
 * the web context, then queues the start work for the loop: windows, setup hook, held calls. post
 * is the way onto the main thread for other threads, and emit and emit_to use it when called from
 * elsewhere. Leaving the loop marks the shell stopped and shuts the runtime down before run
 * returns or throws.
 */
#include "brenvik/shell/shell.h"

#include <stdexcept>
#include <string>

#include "brenvik/logging/log.h"
#include "brenvik/shell/automation.h"
#include "brenvik/shell/gpu.h"
#include "shell_impl.h"

namespace brenvik::shell {

std::shared_ptr<Shell> Shell::create(ShellConfig config, rt::Runtime::Options runtime_options) {
  // Without a GPU the web views draw on the CPU: no DMA-BUF renderer and no accelerated compositing,
  // so neither this process nor the web process brings up software GL for them (an automation start
  // keeps the compositor and only paints on the CPU; see gpu.h). The variables are read by the engine
  // and inherited by its processes; they are set here, before the runtime's threads start, and never
  // over a value the user gave.
  const bool render_node = has_render_node();
  for (const auto& v : rendering_variables(render_node, config.default_rendering))
    g_setenv(std::string(v.name).c_str(), std::string(v.value).c_str(), FALSE);
  const bool software = !config.default_rendering && !render_node;
  auto shell = std::shared_ptr<Shell>(new Shell(std::move(config), runtime_options));
  shell->impl_->software_rendering = software;
  return shell;
}

Shell::Shell(ShellConfig config, rt::Runtime::Options runtime_options)
    : impl_(std::make_unique<Impl>(std::move(config), runtime_options)) {
  impl_->self = this;
  // The constructing thread counts as the main thread, so create must be called on the thread that
  // will call run.
  impl_->main_thread = std::this_thread::get_id();
}

Shell::~Shell() {
  impl_->stopped = true;
  // run has already done this if its loop ran; an early exit or a throw before the loop leaves it
  // to the destructor.
  impl_->runtime.shutdown();
  for (auto& [label, w] : impl_->windows)
    if (w->content) g_object_unref(w->content);
  if (impl_->context) g_object_unref(impl_->context);
}

PluginRegistry& Shell::plugins() { return impl_->plugins; }
void Shell::set_dispatcher(Dispatcher dispatcher) { impl_->dispatcher = std::move(dispatcher); }
void Shell::set_grants(std::shared_ptr<const Grants> grants) { impl_->grants = std::move(grants); }
void Shell::set_setup_hook(SetupHook hook) { impl_->setup_hook = std::move(hook); }
void Shell::set_window_event_handler(WindowEventHandler handler) {
  impl_->window_events = std::move(handler);
}

void Shell::register_scheme(std::string scheme, SchemeHandlerFn handler) {
  // The handler of a scheme registered in time can still be changed later with set_scheme_handler.
  if (impl_->context) throw std::logic_error("schemes are registered before the shell runs");
  impl_->schemes[std::move(scheme)] = std::move(handler);
}

void Shell::set_scheme_handler(std::string_view scheme, SchemeHandlerFn handler) {
  auto it = impl_->schemes.find(scheme);
  if (it == impl_->schemes.end()) throw std::logic_error("scheme not registered: " + std::string(scheme));
  it->second = std::move(handler);
}

const std::vector<std::string>& Shell::args() const { return impl_->args; }
// run looks at this once, after the plugins' init and before GTK opens, so a later call has no
// effect on it.
void Shell::end_before_start(int code) { impl_->early_exit = code; }

void Shell::end_start_with_message(int code, const std::string& message, const std::string& detail) {
  // Recorded first; run checks it when the setup hook returns and then leaves the loop with this
  // code.
  impl_->start_ended = code;
  for (auto& [label, w] : impl_->windows) gtk_widget_hide(w->window);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                             "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  if (!impl_->config.windows.empty())
    gtk_window_set_title(GTK_WINDOW(dialog), impl_->config.windows.front().title.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // This runs a nested main loop and blocks until the user answers, so posted functions can run
  // meanwhile.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

ipc::StateStore& Shell::state() { return impl_->state; }
rt::Runtime& Shell::runtime() { return impl_->runtime; }
bool Shell::on_main_thread() const { return std::this_thread::get_id() == impl_->main_thread; }

void Shell::post(std::function<void()> fn) {
  // An idle source rather than g_main_context_invoke: the latter runs the function on the calling
  // thread whenever no loop owns the context yet.
  auto* boxed = new std::function<void()>(std::move(fn));
  // Equal priority keeps posted functions in order, and the default priority puts them ahead of
  // GTK's redraws.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int Shell::run(std::vector<std::string> args) {
  impl_->args = std::move(args);
  try {
    impl_->plugins.init_all(*this);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("running the application failed: ") + e.what());
  }
  if (impl_->early_exit) return *impl_->early_exit;

  if (!gtk_init_check(nullptr, nullptr))
    throw std::runtime_error("running the application failed: cannot open the display");
  impl_->create_context();
  if (automation_requested(impl_->args)) impl_->allow_automation();

  // The start windows and the setup hook belong to the loop's first ready event.
  post([this] {
    for (const auto& w : impl_->config.windows)
      gtk_widget_show_all(
          impl_->open_window(w.label, w.url, w.title, w.width, w.height, w.background_rgba).window);
    if (impl_->setup_hook) {
      try {
        impl_->setup_hook(*this);
      } catch (const std::exception& e) {
        // Kept as text and thrown again after gtk_main returns, because an exception must not pass
        // through GTK's C frames.
        impl_->setup_failure =
            std::string("Failed to setup app: error encountered during setup hook: ") + e.what();
        impl_->quitting = true;
        gtk_main_quit();
        return;
      }
      if (impl_->start_ended) {
        impl_->quitting = true;
        gtk_main_quit();
        return;
      }
    }
    // Set before the replay, or dispatch would put the held calls straight back on the list.
    impl_->setup_done = true;
    auto held = std::move(impl_->held_until_setup);
    for (auto& call : held) call();
    // With no window open, nothing the user closes could end the loop.
    if (impl_->windows.empty()) {
      impl_->quitting = true;
      gtk_main_quit();
    }
  });
  gtk_main();
  impl_->stopped = true;
  impl_->runtime.shutdown();
  if (impl_->setup_failure) throw std::runtime_error(*impl_->setup_failure);
  return impl_->start_ended.value_or(0);
}

void Shell::emit(std::string_view event, const ipc::Json& payload) {
  // Copies are captured, since the caller's views may be gone when the posted function runs.
  auto deliver = [this, event = std::string(event), payload] {
    for (auto& [label, w] : impl_->windows) impl_->deliver(*w, event, payload);
  };
  if (on_main_thread()) return deliver();
  post(std::move(deliver));
}

void Shell::emit_to(std::string_view label, std::string_view event, const ipc::Json& payload) {
  auto deliver = [this, label = std::string(label), event = std::string(event), payload] {
    // The label is looked up at delivery, so an event for a window closed by then is dropped.
    if (auto* w = impl_->find(label)) impl_->deliver(*w, event, payload);
  };
  if (on_main_thread()) return deliver();
  post(std::move(deliver));
}

}  // namespace brenvik::shell
