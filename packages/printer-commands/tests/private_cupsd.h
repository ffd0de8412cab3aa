// A CUPS scheduler of the test's own: its configuration, spool and socket in a temporary folder,
// queues written straight into its printers.conf, reached through $CUPS_SERVER. Needs root (the
// scheduler hands jobs to its backends as the unprivileged "lp" user) and the cupsd binary.
#pragma once

#include <cups/cups.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brenvik/test_support/child_process.h"
#include "test_support.h"

namespace brenvik::printer_commands::testing {

struct Queue {
  Queue(std::string n, std::string uri, std::string s = "Idle", bool accepts = true,
        std::vector<std::string> r = {})
      : name(std::move(n)),
        device_uri(std::move(uri)),
        state(std::move(s)),
        accepting(accepts),
        reasons(std::move(r)) {}
  std::string name;
  std::string device_uri;
  std::string state = "Idle";  // Idle or Stopped
  bool accepting = true;
  std::vector<std::string> reasons;
};

class PrivateCupsd {
 public:
  static std::optional<std::string> why_not_available() {
    if (!std::filesystem::exists("/usr/sbin/cupsd")) return "cupsd is not installed (package cups-daemon)";
    if (!std::filesystem::exists("/usr/lib/cups/backend/socket"))
      return "the CUPS socket backend is missing (package cups)";
    if (::geteuid() != 0) return "the private cupsd needs root";
    return std::nullopt;
  }

  explicit PrivateCupsd(const std::vector<Queue>& queues) {
    auto& d = dir_.path;
    std::filesystem::permissions(d, std::filesystem::perms(0755));
    for (auto sub : {"spool", "spool/tmp", "cache", "state", "log", "tmp"})
      std::filesystem::create_directories(d / sub);
    socket_ = (d / "cups.sock").string();
    write_text(d / "cupsd.conf", "Listen " + socket_ +
                                     "\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    write_text(d / "cups-files.conf",
               "ServerRoot " + d.string() + "\nRequestRoot " + (d / "spool").string() + "\nCacheDir " +
                   (d / "cache").string() + "\nStateDir " + (d / "state").string() + "\nTempDir " +
                   (d / "tmp").string() + "\nErrorLog " + (d / "log/error_log").string() + "\nAccessLog " +
                   (d / "log/access_log").string() + "\nPageLog " + (d / "log/page_log").string() +
                   "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nUser lp\nGroup lp\nFileDevice No\n");
    std::string printers;
    for (const auto& q : queues) {
      printers += "<Printer " + q.name + ">\nDeviceURI " + q.device_uri + "\nState " + q.state +
                  "\nAccepting " + (q.accepting ? "Yes" : "No") + "\n";
      for (const auto& r : q.reasons) printers += "Reason " + r + "\n";
      printers += "</Printer>\n";
    }
    write_text(d / "printers.conf", printers);

    cupsd_ = brenvik::test_support::ChildProcess::spawn(
        {"/usr/sbin/cupsd", "-f", "-c", (d / "cupsd.conf").string(), "-s", (d / "cups-files.conf").string()});
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    // libcups keeps the server it first read, and its connection, per thread: this thread forgets
    // a scheduler that an earlier fixture on it started.
    cupsSetServer(nullptr);
    std::vector<std::string> names;
    for (const auto& q : queues) names.push_back(q.name);
    serving_ = wait_until_serving(names);
  }

  ~PrivateCupsd() {
    cupsd_.reset();
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
  }

  bool running() const { return serving_; }
  std::string log() const { return read_text(dir_.path / "log/error_log"); }

 private:
  // The socket file appears when the scheduler binds it, before it listens and before it knows the
  // queues of printers.conf: a job sent in between finds no scheduler, or no such printer. Ready is
  // when it answers for every queue it was given.
  bool wait_until_serving(const std::vector<std::string>& names) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(25))) {
      if (!std::filesystem::exists(socket_)) continue;
      http_t* http = httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
      if (!http) continue;
      bool all = true;  // with no queues, listening is enough
      for (const auto& name : names) {
        cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
        if (!dest) {
          all = false;
          break;
        }
        cupsFreeDests(1, dest);
      }
      httpClose(http);
      if (all) return true;
    }
    return false;
  }

  TempDir dir_;
  std::string socket_;
  bool serving_ = false;
  std::optional<brenvik::test_support::ChildProcess> cupsd_;
};

}  // namespace brenvik::printer_commands::testing
