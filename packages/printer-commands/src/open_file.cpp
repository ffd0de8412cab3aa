/*
 * Turns the path into a file URI and has GIO launch the default handler for it, copying the error
 * text before the GError is freed.
 */
#include "brenvik/printer_commands/open_file.h"

#include <gio/gio.h>

namespace brenvik::printer_commands {

std::optional<std::string> open_with_default_application(const std::filesystem::path& file) {
  GError* error = nullptr;
  // GLib converts absolute paths only; a relative one fails here.
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "not a file name";
    g_clear_error(&error);
    return text;
  }
  gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (ok) return std::nullopt;
  std::string text = error ? error->message : "no application to open the file";
  g_clear_error(&error);
  return text;
}

}  // namespace brenvik::printer_commands
