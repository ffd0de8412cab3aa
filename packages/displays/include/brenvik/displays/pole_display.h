// The serial pole display: a small character display beside the till, written line by line.
//
// Each write opens the port, clears the display, writes each line padded or cut to the display's
// width with the line-break bytes between lines, and closes the port; nothing stays open between
// calls. Writes run on the blocking pool, one at a time in the process (POLE_DISPLAY_PORT_LOCK). Of
// a burst of `write_pole_display` calls only the newest one that has not yet started reaches the
// display: each call takes the next POLE_DISPLAY_WRITE_SEQ value at once and a write whose number is
// no longer the newest when it gets the lock is skipped (and succeeds). Tests are never skipped.
//
// Bytes on the line, for n = min(lines, line_count):
//   clear_command, line 0, line_break_command, line 1, ..., line n-1
// each line stripped of control characters, then exactly line_width Unicode characters (space-padded
// or cut) in UTF-8, no code-page conversion, nothing after the last line. Only the computer's serial
// ports are opened (see `set_serial_port_lister`). Port: 8N1, the profile's speed, no flow control, DTR and
// RTS raised, 2 s per write.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brenvik/ipc/responder.h"

namespace brenvik::rt {
class Runtime;
}

namespace brenvik::displays {

inline constexpr const char* kPoleDisplayLog = "app_lib::commands::pole_display";

// The display's settings, sent by the page with every call; the native side stores nothing.
struct PoleDisplayProfile {
  std::string port_name;  // as `list_serial_ports` names it; anything from " (" on is ignored
  std::uint32_t baud_rate = 0;
  std::uint8_t line_width = 0;
  std::uint8_t line_count = 0;
  std::vector<std::uint8_t> clear_command;
  std::vector<std::uint8_t> line_break_command;
  bool enabled = false;  // the page's switch; not looked at here
};

// Reads the profile from an object with all seven keys (others are ignored) or from an array of the
// seven values in the order above. Throws std::invalid_argument naming the offending field.
void from_json(const ipc::Json& json, PoleDisplayProfile& profile);

inline constexpr const char* kPoleDisplayTestLines[] = {"Brenvik POS", "Test OK"};

// Calls of `write_pole_display` so far; a write's sequence number is the value its call made.
extern std::atomic<std::uint64_t> POLE_DISPLAY_WRITE_SEQ;
// Held from before the staleness check until the port is closed.
extern std::mutex POLE_DISPLAY_PORT_LOCK;

// The port to open for `port_name`: the text before the first " (", without surrounding white space.
std::string pole_display_port(const std::string& port_name);

// The device paths of the serial ports a display may be opened on. A port is opened only when its
// path, or the device its path leads to, is one of them: never a terminal, a pseudo-terminal or any
// other file, since the port's name comes from the page.
using SerialPortLister = std::function<std::vector<std::string>()>;
// Puts `lister` in place of the system's listing for the rest of the process (tests, whose
// pseudo-terminals stand in for serial ports); an empty function restores the system's.
void set_serial_port_lister(SerialPortLister lister);

// `line` as exactly `width` characters (Unicode characters, not bytes): padded with spaces or cut.
std::string fit_line(const std::string& line, std::size_t width);

// `line` without control characters (C0 with tab and line breaks, DEL, C1) and without bytes that are
// not well-formed UTF-8. Display lines come from product names the server sends, and the display (or
// whatever sits on the port) would obey an escape sequence among them.
std::string without_controls(const std::string& line);
// What is written for one line: `fit_line` of `without_controls`.
std::string display_line(const std::string& line, std::size_t width);

// Writes `lines` to the display; none or the error text. With a sequence number, skips (and
// succeeds) when a newer write has been asked for. Blocks: call it on the blocking pool.
std::optional<std::string> write_pole_display_lines_blocking(const PoleDisplayProfile& profile,
                                                             const std::vector<std::string>& lines,
                                                             std::optional<std::uint64_t> seq);

// Runs `write` on the runtime's blocking pool and hands its result to `done` there; a write that
// throws yields "Display task failed: " and its text.
void spawn_pole_display_write(rt::Runtime& runtime, std::function<std::optional<std::string>()> write,
                              std::function<void(std::optional<std::string>)> done);

}  // namespace brenvik::displays
