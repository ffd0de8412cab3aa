// The backend double (devserver/) as a child process on loopback, for tests that want the real
// request and error paths. Skips when Node or the built double is missing. The double goes with the
// test whatever happens to it (see ChildProcess).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "brenvik/test_support/child_process.h"

class DevServer {
 public:
  // Starts `node devserver/dist/main.js --port 0` and waits for its "listening on URL" line.
  static std::optional<DevServer> start(const std::filesystem::path& source_dir,
                                        std::vector<std::string> extra_args = {}) {
    auto main_js = source_dir / "devserver" / "dist" / "main.js";
    if (!std::filesystem::exists(main_js)) return std::nullopt;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> args{"node", main_js.string(), "--port", "0"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    brenvik::test_support::ChildProcess::Options options;
    options.stdout_fd = out[1];
    auto child = brenvik::test_support::ChildProcess::spawn(args, options);
    close(out[1]);
    if (!child) {
      close(out[0]);
      return std::nullopt;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "listening on ";
    if (!line.starts_with(prefix)) return std::nullopt;  // `child` ends the double on the way out
    return DevServer(std::move(*child), line.substr(prefix.size()));
  }

  const std::string& url() const { return url_; }

 private:
  DevServer(brenvik::test_support::ChildProcess child, std::string url)
      : child_(std::move(child)), url_(std::move(url)) {}
  brenvik::test_support::ChildProcess child_;
  std::string url_;
};
