// What a command sees of the application: its managed state, its runtime, events to the pages and
// the windows and monitors of the window shell.
//
// The window shell implements it; tests use a fake. Window and monitor calls may be made from any
// thread: the shell runs them on its main thread and waits for the answer (so never call them
// while holding a lock the main thread may need).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenvik/ipc/responder.h"
#include "brenvik/ipc/state.h"

namespace brenvik::rt {
class Runtime;
}

namespace brenvik::ipc {

// A monitor as the window shell reports it, in physical pixels.
struct Monitor {
  std::optional<std::string> name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A window created at run time (the customer display, for instance).
struct WindowSpec {
  std::string label;
  std::string url;  // an application page, e.g. "index.html#/display"
  std::string title;
  bool decorations = true;
  bool focusable = true;
  bool skip_taskbar = false;
  bool fullscreen = false;
  bool resizable = true;
  // 0xRRGGBBAA, of the window and of its page where the page sets none, so that nothing else shows
  // before the page paints. None: white.
  std::optional<std::uint32_t> background_rgba;
  std::optional<Monitor> monitor;  // place the window on this monitor
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual StateStore& state() = 0;
  virtual rt::Runtime& runtime() = 0;

  // Events to the pages; an emit to no window, or to a label that has none, is not an error.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  virtual bool has_window(std::string_view label) = 0;
  // Fails (throws std::runtime_error with the shell's text) when the window cannot be created.
  virtual void create_window(const WindowSpec& spec) = 0;
  virtual void close_window(std::string_view label) = 0;
  // Moves a window full screen onto the monitor.
  virtual void move_window_to(std::string_view label, const Monitor& monitor) = 0;

  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> current_monitor(std::string_view label) = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
};

}  // namespace brenvik::ipc
