// Collects the log records written while it lives (through the log's file output).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "brenvik/logging/log.h"

class LogCapture {
 public:
  LogCapture() : dir_(std::filesystem::temp_directory_path() / ("displays-log-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    brenvik::log::init_file_output(dir_, "test.log", 1 << 24);
  }
  ~LogCapture() {
    brenvik::log::close_file_output();
    std::filesystem::remove_all(dir_);
  }
  std::string text() const {
    std::ifstream in(dir_ / "test.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // True when a record of `target` at WARN carries exactly `message`.
  bool has_warn(const std::string& target, const std::string& message) const {
    return text().find("[" + target + "][WARN] " + message + "\n") != std::string::npos;
  }

 private:
  std::filesystem::path dir_;
};
