// The backend double (devserver/) as a child process on loopback, for tests that want the real
// request and error paths. Skips when Node or the built double is missing.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class DevServer {
 public:
  // Starts `node devserver/dist/main.js --port 0` and waits for its "listening on URL" line.
  static std::optional<DevServer> start(const std::filesystem::path& source_dir,
                                        std::vector<std::string> extra_args = {}) {
    auto main_js = source_dir / "devserver" / "dist" / "main.js";
    if (!std::filesystem::exists(main_js)) return std::nullopt;
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<std::string> args{"node", main_js.string(), "--port", "0"};
      args.insert(args.end(), extra_args.begin(), extra_args.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("node", argv.data());
      _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
      close(out[0]);
      return std::nullopt;
    }
    DevServer server;
    server.pid_ = pid;
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "listening on ";
    if (!line.starts_with(prefix)) return std::nullopt;  // `server` ends the child on the way out
    server.url_ = line.substr(prefix.size());
    return server;
  }

  DevServer(DevServer&& o) noexcept : pid_(o.pid_), url_(std::move(o.url_)) { o.pid_ = -1; }
  ~DevServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& url() const { return url_; }

 private:
  DevServer() = default;
  pid_t pid_ = -1;
  std::string url_;
};
