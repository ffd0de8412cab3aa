// The start-up baseline: a bare GTK 3 + WebKitGTK window of our own showing the web application's
// start page from a folder on disk under the same scheme and origin (brenvik://localhost/), with the
// same first-paint script the program runs. No plugins, no databases, no bridge.
//   bare_window <web out folder> <script.js> [--no-gpu]
// --no-gpu applies what the shell does on a machine without a GPU, to measure it in isolation.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Set once in main before the window exists, then read by serve for each request. Request paths
// bring their own leading slash, so it is joined to them as it stands.
std::string root;

// A file that can't be opened yields an empty string, not an error, so a wrong script path injects
// an empty script.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Matches the end of the path, case-sensitively: "app.js" gives text/javascript, while
// "app.js.map" falls through to application/octet-stream.
const char* type_of(const std::string& path) {
  auto ends = [&](const char* ext) { return path.size() >= std::strlen(ext) && path.ends_with(ext); };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("..") != std::string::npos) path = "/index.html";
  std::string file = root + path;
  // A path with no regular file behind it gets the start page, so a route such as "/orders"
  // answers with index.html. The type is taken from `file` after this step and is then text/html.
  if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) file = root + "/index.html";
  auto* body = new std::string(read_file(file));
  // The stream reads from this buffer without copying it, so the string has to outlive the stream.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      body->data(), static_cast<gssize>(body->size()), nullptr);
  // Ties the string to the stream, which deletes it when its last reference goes.
  g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body->size()), type_of(file));
  // Drops only our reference; the request holds its own until WebKit has read the body.
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    g_printerr("usage: bare_window <web out folder> <script.js> [--no-gpu]\n");
    return 2;
  }
  root = argv[1];
  bool no_gpu = argc > 3 && std::strcmp(argv[3], "--no-gpu") == 0;
  // Has to come before WebKit starts its web process, which inherits this environment.
  if (no_gpu) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "brenvik", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of a custom scheme otherwise don't count as a secure context, which some web APIs
  // require.
  webkit_security_manager_register_uri_scheme_as_secure(security, "brenvik");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "brenvik");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(read_file(argv[2]).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (no_gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The context and the content manager can only be given at construction, hence g_object_new.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Without this, closing the window would leave gtk_main running.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "brenvik://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
