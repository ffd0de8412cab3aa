/*
 * Drops records the filter refuses, formats the rest as one line each, and sends them to stdout
 * and, while one is set, to a size-limited file. write drives it all: filtering and formatting run
 * outside the lock, both outputs inside it. init_file_output and close_file_output set and clear
 * the shared sink under that same lock.
 */
#include "brenvik/logging/log.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>

namespace brenvik::log {
namespace {

constexpr std::string_view kAppTargets[] = {"brenvik_sync_core", "brenvik_sync_host", "brenvik_desktop_core",
                                            "app_lib"};

struct FileSink {
  std::filesystem::path path;
  std::uintmax_t limit = 0;
  // Bytes in the file as counted here: read once at open, then raised by each append that
  // succeeds, so a write need not ask the file system.
  std::uintmax_t size = 0;
};

// One lock orders both outputs so that records are never interleaved mid-line.
std::mutex g_mutex;
std::optional<FileSink> g_file;

void restart_file(FileSink& sink) {
  std::error_code ec;
  std::filesystem::remove(sink.path, ec);
  std::ofstream(sink.path, std::ios::binary | std::ios::trunc);
  sink.size = 0;
}

void append_to_file(FileSink& sink, const std::string& line) {
  // A line that lands exactly on the limit still fits. The size > 0 test lets an empty file take a
  // line longer than the whole limit.
  if (sink.size > 0 && sink.size + line.size() > sink.limit) restart_file(sink);
  std::ofstream out(sink.path, std::ios::binary | std::ios::app);
  if (!out) return;
  out << line;
  if (out) sink.size += line.size();
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

bool LogFilter::passes(std::string_view target, Level level) {
  // These comparisons need the levels ordered from Error up to Trace.
  if (level <= Level::Warn) return true;
  if (level > Level::Info) return false;
  for (auto app : kAppTargets) {
    if (target == app) return true;
    // Something must follow the "::", so "app_lib::x" passes and "app_lib::" does not.
    if (target.size() > app.size() + 2 && target.substr(0, app.size()) == app &&
        target.substr(app.size(), 2) == "::")
      return true;
  }
  return false;
}

std::string format_record(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                          std::string_view message) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(stamp);
  out += '[';
  out += target;
  out += "][";
  out += level_name(level);
  out += "] ";
  out += message;
  return out;
}

void init_file_output(const std::filesystem::path& dir, const std::string& file_name, std::uintmax_t limit) {
  std::lock_guard lock(g_mutex);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  FileSink sink{dir / file_name, limit, 0};
  // A file that does not exist yet sets ec, which leaves the size at 0; the first append creates
  // it.
  auto existing = std::filesystem::file_size(sink.path, ec);
  if (!ec) sink.size = existing;
  if (!ec && existing >= limit) restart_file(sink);
  g_file = sink;
}

void close_file_output() {
  std::lock_guard lock(g_mutex);
  g_file.reset();
}

void write(std::string_view target, Level level, std::string_view message) {
  if (!LogFilter::passes(target, level)) return;
  std::string line = format_record(std::chrono::system_clock::now(), target, level, message);
  line += '\n';
  std::lock_guard lock(g_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  if (g_file) append_to_file(*g_file, line);
}

}  // namespace brenvik::log
