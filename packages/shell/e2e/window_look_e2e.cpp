// How windows look before and after their page paints, in the real window shell under Xvfb (no
// window manager: windows stay where they are put). Run by run_under_xvfb.sh; prints each check and
// exits 0 when every check held.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include "brenvik/shell/shell.h"

using brenvik::shell::Shell;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kDark = 0x212521ff;  // the customer display's colour
// Changed by checks on the driver thread and read by main after joining it, so it needs no lock.
int failures = 0;

void check(bool ok, const std::string& what) {
  std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
  if (!ok) ++failures;
}

// The default of -1 matches no real colour, so a missing window or an unreadable pixel fails the
// comparison.
struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb&) const = default;
  std::string text() const {
    return "rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
  }
};

// kDark without its alpha byte: 0x21 is 33 and 0x25 is 37.
const Rgb kDarkRgb{33, 37, 33};

// Runs fn on the shell's main thread, where GTK must be used, and blocks until its result is
// there. Call it from another thread, or the wait would hold up the thread that has to run fn. The
// shared pointer is needed because a packaged_task cannot be copied.
template <class F>
auto on_main(Shell& shell, F fn) {
  auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
  auto done = task->get_future();
  shell.post([task] { (*task)(); });
  return done.get();
}

GtkWindow* toplevel(const char* title) {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0) found = GTK_WINDOW(l->data);
  // Frees the list but not the windows. The returned pointer holds no reference, so use it within
  // the same main-thread call.
  g_list_free(all);
  return found;
}

// What GTK paints under the web view: the toplevel's own background.
Rgb window_background(GtkWindow* window) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  // Start from magenta, so that a background that paints nothing reads as rgb(255,0,255) and
  // cannot pass for the expected colour.
  cairo_set_source_rgb(cr, 1, 0, 1);
  cairo_paint(cr);
  gtk_render_background(gtk_widget_get_style_context(GTK_WIDGET(window)), cr, 0, 0, 1, 1);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // RGB24 keeps a pixel in one native-endian 32-bit word with red in bits 16 to 23, so the shifts
  // hold on either byte order.
  auto px = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
  cairo_surface_destroy(surface);
  return {int((px >> 16) & 0xff), int((px >> 8) & 0xff), int(px & 0xff)};
}

// The pixel on screen at (x, y) of the root window.
Rgb screen_pixel(int x, int y) {
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!pb) return {};
  const guchar* p = gdk_pixbuf_get_pixels(pb);
  Rgb out{p[0], p[1], p[2]};
  g_object_unref(pb);
  return out;
}

// Runs on its own thread, because it waits for work that the main loop has to do in between.
void drive(Shell& shell) {
  brenvik::ipc::WindowSpec spec;
  spec.label = "display";
  spec.url = "look://localhost/blank.html";
  spec.title = "display";
  spec.resizable = false;
  spec.background_rgba = kDark;
  shell.create_window(spec);

  auto [resizable, background] = on_main(shell, [] {
    GtkWindow* w = toplevel("display");
    // A missing window yields the -1 colour, which makes the background check fail.
    return std::pair{w && gtk_window_get_resizable(w), w ? window_background(w) : Rgb{}};
  });
  check(!resizable, "a window built not resizable cannot be resized");
  check(background == kDarkRgb, "its toplevel is painted in its colour before the page paints: " + background.text());

  // The page sets no colour of its own, so the web view's shows once it has painted.
  Rgb seen;
  // Painting has no completion signal here, so poll every 100 ms for up to 30 seconds. The last
  // colour seen is kept for the message.
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
    seen = on_main(shell, [] { return screen_pixel(400, 300); });
    if (seen == kDarkRgb) break;
    std::this_thread::sleep_for(100ms);
  }
  check(seen == kDarkRgb, "the page shows the window's colour where it sets none: " + seen.text());

  auto main_background = on_main(shell, [] {
    // The lookup goes by title, "till"; the same window's label, used for closing it, is "main".
    GtkWindow* w = toplevel("till");
    return w ? window_background(w) : Rgb{};
  });
  check(main_background == kDarkRgb, "a start window is painted in its configured colour: " + main_background.text());

  // Nothing else here asks the shell to end, so closing both windows is what lets run() return in
  // main.
  shell.close_window("display");
  shell.close_window("main");
}

}  // namespace

int main(int, char** argv) {
  brenvik::shell::ShellConfig config;
  config.windows.push_back({.label = "main",
                            .url = "look://localhost/blank.html",
                            .title = "till",
                            .width = 200,
                            .height = 100,
                            .background_rgba = kDark});
  auto shell = Shell::create(std::move(config), {.workers = 1, .blocking_threads = 1});
  shell->register_scheme("look", [](brenvik::ipc::AppHandle&, const brenvik::shell::SchemeRequest&) {
    brenvik::shell::SchemeResponse r;
    r.headers.emplace_back("Content-Type", "text/html");
    r.body = "<!doctype html><html><head><title>blank</title></head><body></body></html>";
    return r;
  });
  std::thread driver;
  // The hook just starts the thread and returns, leaving the main thread free to run the loop that
  // drive() depends on.
  shell->set_setup_hook([&](Shell& s) { driver = std::thread([&s] { drive(s); }); });
  shell->run({argv[0]});
  // The thread is not joinable if the hook never ran. Joining comes before failures is read.
  if (driver.joinable()) driver.join();
  std::cout << (failures ? "FAILED" : "PASSED") << std::endl;
  // An exit status keeps just its low 8 bits, so a raw count of 256 would read as success.
  return failures ? 1 : 0;
}
