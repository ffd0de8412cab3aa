/*
 * Lets WebDriver sessions drive the shell's windows. `allow_automation` opens the web context to
 * sessions, each session that starts gets its application info and a handler for web view
 * requests, and that handler supplies the views. The handlers hold a bare pointer to the `Impl`,
 * which must outlive the context and its sessions.
 */
#include "brenvik/shell/automation.h"

#include "brenvik/logging/log.h"
#include "shell_impl.h"

namespace brenvik::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // The first configured window is handed out once, and the flag is set only when that window was
  // found. Later requests, or one made while it does not exist, get a blank window of their own:
  // "automation-1", "automation-2" and so on.
  auto* impl = static_cast<Shell::Impl*>(data);
  if (!impl->automation_main_handed && !impl->config.windows.empty())
    if (auto* w = impl->find(impl->config.windows.front().label)) {
      impl->automation_main_handed = true;
      return w->view;
    }
  std::string label = "automation-" + std::to_string(++impl->automation_windows);
  Window& w = impl->open_window(label, "about:blank", label, 800, 600, 0xffffffff);
  gtk_widget_show_all(w.window);
  return w.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  log::info(kLogTarget, std::string("automation session ") + webkit_automation_session_get_id(session) +
                            " started");
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->config.identifier.c_str());
  webkit_automation_session_set_application_info(session, info);
  // Drops only the reference made here; the session holds its own.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), impl);
}

}  // namespace

void Shell::Impl::allow_automation() {
  automation = true;
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  log::warn(kLogTarget, "started with --automation: WebDriver sessions are accepted");
}

}  // namespace brenvik::shell
