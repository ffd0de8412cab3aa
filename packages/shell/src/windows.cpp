#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "brenvik/logging/log.h"
#include "brenvik/shell/bridge.h"
#include "shell_impl.h"

namespace brenvik::shell {
namespace {

using Signals = WindowSignals;

GdkRGBA to_rgba(std::uint32_t rgba) {
  return GdkRGBA{((rgba >> 24) & 0xff) / 255.0, ((rgba >> 16) & 0xff) / 255.0, ((rgba >> 8) & 0xff) / 255.0,
                 (rgba & 0xff) / 255.0};
}

// The toplevel shows its theme's colour (near white) until the web view's first frame; painting it
// in the page's colour keeps a dark page from flashing up white.
void paint_window_background(GtkWidget* window, std::uint32_t rgba) {
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", (rgba >> 24) & 0xff,
                (rgba >> 16) & 0xff, (rgba >> 8) & 0xff, (rgba & 0xff) / 255.0);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// `only_under`: a URL pattern ("scheme://host/*") the page must match, or null for every page.
void add_script(WebKitUserContentManager* content, const std::string& source, WebKitUserScriptInjectionTime when,
                const char* only_under = nullptr) {
  const char* const allow[] = {only_under, nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when,
                                                    only_under ? allow : nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* s = static_cast<Signals*>(data);
  if (auto* w = s->impl->find(s->label)) s->impl->handle_message(*w, reply, value);
  return TRUE;
}

gboolean on_echo_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  if (s->impl->window_events) s->impl->window_events(*s->impl->self, s->label, WindowEvent::CloseRequested);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  std::string label = s->label;  // the handler data goes with the window
  s->impl->on_destroyed(label);
}

gboolean on_focus_in(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  if (gtk_window_get_accept_focus(GTK_WINDOW(widget))) s->impl->keyboard_owner = s->label;
  return FALSE;
}

// A Wayland compositor gives a new window the keyboard as it maps, and the client cannot decline:
// keys reaching a window that may not take the keyboard go to the window that had it, as typed there.
gboolean on_key_for_another(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  if (gtk_window_get_accept_focus(GTK_WINDOW(widget))) return FALSE;
  auto* owner = s->impl->find(s->impl->keyboard_owner);
  GdkWindow* target = owner ? gtk_widget_get_window(GTK_WIDGET(owner->view)) : nullptr;
  if (!target) return TRUE;
  GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  g_object_unref(copy->key.window);
  copy->key.window = GDK_WINDOW(g_object_ref(target));
  gtk_main_do_event(copy);
  gdk_event_free(copy);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* s = static_cast<Signals*>(data);
  log::error(kLogTarget, "web process of window " + s->label + " ended (" +
                             (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") + ")");
}

// The scheme of an address for the log, or "?" when the text has no plain scheme.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  const auto scheme = url.substr(0, colon);
  const bool plain = colon != std::string_view::npos && colon > 0 && colon <= 32 &&
                     std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                       return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                     });
  return plain ? std::string(scheme) : "?";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* s = static_cast<Signals*>(data);
  auto* w = s->impl->find(s->label);
  return w && s->impl->decide_policy(*w, decision, type);
}

// The page's timers keep their rate while the window is hidden or covered.
void keep_full_rate_when_hidden(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* f = webkit_feature_list_get(features, i);
    std::string_view id = webkit_feature_get_identifier(f);
    if (id == "HiddenPageDOMTimerThrottling" || id == "HiddenPageDOMTimerThrottlingAutoIncreases" ||
        id == "PageVisibilityBasedProcessSuppression")
      webkit_settings_set_feature_enabled(settings, f, FALSE);
  }
  webkit_feature_list_unref(features);
}

}  // namespace

bool Shell::Impl::decide_policy(Window& w, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Responses (what to do with what arrived) keep the web view's own handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // The shell's own load of the window's first address (about:blank for a window the driver asks
  // for) is the window's first navigation; whatever comes later asks the policy.
  if (!new_window && w.shell_load) {
    const bool own_load = *w.shell_load == url;
    w.shell_load.reset();
    if (own_load) {
      webkit_policy_decision_use(decision);
      return true;
    }
  }
  const NavigationVerdict verdict =
      navigation.decide(url, new_window ? NavigationKind::NewWindow : NavigationKind::Navigation);
  if (verdict == NavigationVerdict::Stay) {
    webkit_policy_decision_use(decision);
    return true;
  }
  webkit_policy_decision_ignore(decision);
  // The address itself stays out of the log: it may carry a sign-in's state or a document.
  if (verdict == NavigationVerdict::Refuse || !config.open_in_browser) {
    log::warn(kLogTarget, "window " + w.label + ": refused " + (new_window ? "a new window" : "a navigation") +
                              " (scheme " + scheme_of(url) + ")");
    return true;
  }
  runtime.spawn_blocking([open = config.open_in_browser, url, label = w.label] {
    if (auto failure = open(url))
      log::warn(kLogTarget, "window " + label + ": the browser did not take an address: " + *failure);
  });
  return true;
}

std::string Shell::Impl::page_url(std::string_view url) const {
  if (url.find("://") != std::string_view::npos || url == "about:blank") return std::string(url);
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return config.app_scheme + "://localhost/" + std::string(url);
}

Window* Shell::Impl::find(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

Window& Shell::Impl::open_window(const std::string& label, const std::string& url, const std::string& title,
                                 int width, int height, std::uint32_t background_rgba) {
  if (find(label)) throw std::runtime_error("a window with the label " + label + " already exists");
  auto w = std::make_unique<Window>();
  w->label = label;
  w->signals = std::make_unique<Signals>(Signals{this, label});
  Signals* signals = w->signals.get();

  w->content = webkit_user_content_manager_new();
  // The bridge carries the window's label and the backend's address: pages of any other origin the
  // window is navigated to never see it (the core refuses their messages anyway).
  const std::string own_pages = config.app_scheme + "://localhost/*";
  add_script(w->content, bridge_script(label, config.page_config), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
             own_pages.c_str());
  for (const auto& s : config.page_scripts)
    add_script(w->content, s, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kBridgeHandler.data(),
                                                                         nullptr);
  g_signal_connect(w->content, "script-message-with-reply-received::brenvik", G_CALLBACK(on_script_message),
                   signals);
  if (config.echo_handler) {
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "brenvikEcho",
                                                                           nullptr);
    g_signal_connect(w->content, "script-message-with-reply-received::brenvikEcho",
                     G_CALLBACK(on_echo_message), nullptr);
  }

  WebKitSettings* settings = webkit_settings_new();
  keep_full_rate_when_hidden(settings);
  if (software_rendering)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (config.console_to_stdout) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         w->content, "settings", settings, "is-controlled-by-automation",
                                         automation, nullptr));
  g_object_unref(settings);
  GdkRGBA bg = to_rgba(background_rgba);
  webkit_web_view_set_background_color(w->view, &bg);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), signals);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), signals);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  paint_window_background(w->window, background_rgba);
  gtk_window_set_title(GTK_WINDOW(w->window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), width, height);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), signals);
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), signals);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus_in), signals);
  g_signal_connect(w->window, "key-press-event", G_CALLBACK(on_key_for_another), signals);
  g_signal_connect(w->window, "key-release-event", G_CALLBACK(on_key_for_another), signals);

  w->shell_load = page_url(url);
  webkit_web_view_load_uri(w->view, w->shell_load->c_str());
  Window& ref = *w;
  windows.emplace(label, std::move(w));
  return ref;
}

void Shell::Impl::on_destroyed(const std::string& label) {
  auto it = windows.find(label);
  if (it == windows.end()) return;
  std::unique_ptr<Window> gone = std::move(it->second);
  windows.erase(it);
  // The web view and its content manager may outlive the window for a while; nothing of theirs may
  // reach this window's handlers any more.
  for (gpointer object : {gpointer(gone->window), gpointer(gone->view), gpointer(gone->content)})
    g_signal_handlers_disconnect_by_data(object, gone->signals.get());
  if (window_events) window_events(*self, label, WindowEvent::Destroyed);
  g_object_unref(gone->content);
  // The process ends with its last window, as long as start-up is over.
  if (windows.empty() && setup_done && !quitting) {
    quitting = true;
    gtk_main_quit();
  }
}

bool Shell::has_window(std::string_view label) {
  return impl_->on_main([&] { return impl_->find(label) != nullptr; });
}

void Shell::create_window(const ipc::WindowSpec& spec) {
  impl_->on_main([&] {
    int index = spec.monitor ? find_monitor(*spec.monitor) : -1;
    if (spec.monitor && index < 0) throw std::runtime_error("monitor not found");
    // A window placed on a monitor is built at the monitor's size: a window that may not be resized
    // keeps its built size under Wayland even when made full screen, leaving the rest of the monitor
    // black.
    GdkRectangle g{0, 0, 800, 600};
    if (index >= 0) gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), index), &g);
    Window& w =
        impl_->open_window(spec.label, spec.url, spec.title, g.width, g.height, spec.background_rgba.value_or(0xffffffff));
    GtkWindow* win = GTK_WINDOW(w.window);
    gtk_window_set_resizable(win, spec.resizable);
    gtk_window_set_decorated(win, spec.decorations);
    gtk_window_set_accept_focus(win, spec.focusable);
    gtk_window_set_focus_on_map(win, spec.focusable);
    gtk_window_set_skip_taskbar_hint(win, spec.skip_taskbar);
    if (index >= 0) gtk_window_move(win, g.x, g.y);
    gtk_widget_show_all(w.window);
    if (spec.fullscreen) {
      if (index >= 0)
        gtk_window_fullscreen_on_monitor(win, gdk_screen_get_default(), index);
      else
        gtk_window_fullscreen(win);
    }
  });
}

void Shell::close_window(std::string_view label) {
  impl_->on_main([&] {
    if (auto* w = impl_->find(label)) gtk_widget_destroy(w->window);
  });
}

void Shell::move_window_to(std::string_view label, const ipc::Monitor& monitor) {
  impl_->on_main([&] {
    auto* w = impl_->find(label);
    if (!w) throw std::runtime_error("window not found: " + std::string(label));
    int index = find_monitor(monitor);
    if (index < 0) throw std::runtime_error("monitor not found");
    GdkMonitor* m = gdk_display_get_monitor(gdk_display_get_default(), index);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    gtk_window_move(GTK_WINDOW(w->window), g.x, g.y);
    gtk_window_fullscreen_on_monitor(GTK_WINDOW(w->window), gdk_screen_get_default(), index);
  });
}

void Shell::Impl::create_context() {
  WebKitWebsiteDataManager* manager =
      config.storage_dir.empty()
          ? webkit_website_data_manager_new(nullptr)
          : webkit_website_data_manager_new("base-data-directory", config.storage_dir.c_str(),
                                            "base-cache-directory", config.web_cache_dir.c_str(), nullptr);
  context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);

  auto register_one = [&](const std::string& scheme, WebKitURISchemeRequestCallback cb) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), cb, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  };
  register_one(config.app_scheme, [](WebKitURISchemeRequest* request, gpointer data) {
    static_cast<Impl*>(data)->serve_app(request);
  });
  for (const auto& [scheme, handler] : schemes)
    register_one(scheme, [](WebKitURISchemeRequest* request, gpointer data) {
      static_cast<Impl*>(data)->serve_custom(request);
    });
}

}  // namespace brenvik::shell
