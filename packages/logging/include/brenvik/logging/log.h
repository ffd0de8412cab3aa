// Process-wide logging: every record carries a target named after its module and a level.
//
// Records pass the filter when their level is Warn or Error, or when their target is one of the
// application's own (see `LogFilter`) at Info and above. Passing records go to standard output and,
// once `init_file_output` has run, to one size-capped file. Safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brenvik::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);  // "ERROR", "WARN", ...

// The application's targets log at Info and above; everything else only at Warn and above.
struct LogFilter {
  static bool passes(std::string_view target, Level level);
};

// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message", UTC.
std::string format_record(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                          std::string_view message);

// Starts writing records to `dir / file_name` as well (the folder is created when missing). The file
// is one file capped at `limit` bytes: found at or over the limit it is restarted, and before a write
// that would take a non-empty file past the limit it is deleted and started afresh.
void init_file_output(const std::filesystem::path& dir, const std::string& file_name,
                      std::uintmax_t limit = 40000);
// Stops writing to the file (tests).
void close_file_output();

void write(std::string_view target, Level level, std::string_view message);

inline void error(std::string_view target, std::string_view m) { write(target, Level::Error, m); }
inline void warn(std::string_view target, std::string_view m) { write(target, Level::Warn, m); }
inline void info(std::string_view target, std::string_view m) { write(target, Level::Info, m); }
inline void debug(std::string_view target, std::string_view m) { write(target, Level::Debug, m); }

}  // namespace brenvik::log
