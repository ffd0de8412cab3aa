/*
 * Writes lines of text to a pole display over its serial port. A write holds
 * POLE_DISPLAY_PORT_LOCK from the sequence check to the last byte, so two writes never mix on the
 * port. The clear command goes out first, then the lines with a line break between them. Failures
 * come back as a message, with an empty optional meaning no error, and spawn_pole_display_write
 * carries that result from the blocking pool to its callback.
 */
#include <cstdint>
#include <exception>
#include <span>

#include "brenvik/displays/pole_display.h"
#include "brenvik/runtime/runtime.h"
#include "pole_display_port.h"

namespace brenvik::displays {

std::atomic<std::uint64_t> POLE_DISPLAY_WRITE_SEQ{0};
std::mutex POLE_DISPLAY_PORT_LOCK;

namespace {

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string fit_line(const std::string& line, std::size_t width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (is_continuation(line[i])) continue;
    // Width counts characters, not bytes, and the cut falls just before the first byte of a
    // character: "Café!" at width 4 keeps the five bytes of "Café".
    if (chars == width) return line.substr(0, i);
    ++chars;
  }
  // chars can't exceed width here, so the subtraction doesn't wrap.
  return line + std::string(width - chars, ' ');
}

std::optional<std::string> write_pole_display_lines_blocking(const PoleDisplayProfile& profile,
                                                             const std::vector<std::string>& lines,
                                                             std::optional<std::uint64_t> seq) {
  std::lock_guard lock(POLE_DISPLAY_PORT_LOCK);
  // Checked after the wait for the lock: if writes 1, 2 and 3 queue up behind a running one, only
  // 3 reaches the display. A superseded write counts as a success.
  if (seq && POLE_DISPLAY_WRITE_SEQ.load() != *seq) return std::nullopt;

  const std::string port_name = pole_display_port(profile.port_name);
  // Declared after the lock, so the port object is destroyed before the next write gets its turn.
  std::optional<platform::SerialPort> port;
  try {
    port.emplace(detail::open_pole_display_port(port_name, profile.baud_rate));
  } catch (const std::exception& e) {
    return e.what();
  }
  try {
    port->set_rts(true);
  } catch (const std::exception&) {
    // Displays that do not use the modem lines do not care.
  }
  try {
    port->write_all(profile.clear_command);
  } catch (const std::exception& e) {
    return std::string("Clear command failed: ") + e.what();
  }
  const std::size_t n = std::min<std::size_t>(lines.size(), profile.line_count);
  for (std::size_t k = 0; k < n; ++k) {
    try {
      // The fitted line is a temporary that lives until write_all returns, so the span over its
      // bytes stays valid.
      port->write_all(as_bytes(display_line(lines[k], profile.line_width)));
    } catch (const std::exception& e) {
      return "Write line " + std::to_string(k) + " failed: " + e.what();
    }
    if (k + 1 < n) {
      try {
        port->write_all(profile.line_break_command);
      } catch (const std::exception& e) {
        return std::string("Line break failed: ") + e.what();
      }
    }
  }
  return std::nullopt;
}

void spawn_pole_display_write(rt::Runtime& runtime, std::function<std::optional<std::string>()> write,
                              std::function<void(std::optional<std::string>)> done) {
  runtime.spawn_blocking([write = std::move(write), done = std::move(done)] {
    std::optional<std::string> result;
    try {
      result = write();
    } catch (const std::exception& e) {
      result = std::string("Display task failed: ") + e.what();
    } catch (...) {
      result = "Display task failed: unknown failure";
    }
    // Runs on the pool thread, after a throwing write as well, so the caller still gets its
    // answer.
    done(std::move(result));
  });
}

}  // namespace brenvik::displays
