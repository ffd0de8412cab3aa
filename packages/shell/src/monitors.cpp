/*
 * Translates GDK monitors into ipc::Monitor values and back to a GDK index. The Shell methods do
 * their GDK work inside on_main, while to_monitor and find_monitor call GDK directly and so belong
 * on the main thread.
 */
#include "shell_impl.h"

namespace brenvik::shell {

ipc::Monitor to_monitor(GdkMonitor* monitor) {
  GdkRectangle g;
  gdk_monitor_get_geometry(monitor, &g);
  int scale = gdk_monitor_get_scale_factor(monitor);
  ipc::Monitor m;
  if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
  // GDK reports geometry in scaled units, so size and position are multiplied out: 1920x1080 at
  // scale 2 becomes 3840x2160.
  m.width = static_cast<std::uint32_t>(g.width * scale);
  m.height = static_cast<std::uint32_t>(g.height * scale);
  m.x = g.x * scale;
  m.y = g.y * scale;
  return m;
}

int find_monitor(const ipc::Monitor& wanted) {
  GdkDisplay* display = gdk_display_get_default();
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    ipc::Monitor m = to_monitor(gdk_display_get_monitor(display, i));
    // The name is left out of the match; if two monitors share size and position, the first index
    // wins.
    if (m.width == wanted.width && m.height == wanted.height && m.x == wanted.x && m.y == wanted.y) return i;
  }
  return -1;
}

std::vector<ipc::Monitor> Shell::monitors() {
  return impl_->on_main([] {
    std::vector<ipc::Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) throw std::runtime_error("no display");
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) out.push_back(to_monitor(gdk_display_get_monitor(display, i)));
    return out;
  });
}

std::optional<ipc::Monitor> Shell::current_monitor(std::string_view label) {
  return impl_->on_main([&]() -> std::optional<ipc::Monitor> {
    auto* w = impl_->find(label);
    if (!w) return std::nullopt;
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    // A widget has no GdkWindow until it is realized.
    if (!gdk) return std::nullopt;
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk);
    if (!m) return std::nullopt;
    return to_monitor(m);
  });
}

std::optional<ipc::Monitor> Shell::primary_monitor() {
  return impl_->on_main([]() -> std::optional<ipc::Monitor> {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // GDK may have no primary monitor even when monitors are connected.
    if (!m) return std::nullopt;
    return to_monitor(m);
  });
}

}  // namespace brenvik::shell
