// A CUPS scheduler of the test's own: its configuration, spool and socket in a temporary folder,
// queues written straight into its printers.conf, reached through $CUPS_SERVER. Needs root (the
// scheduler hands jobs to its backends as the unprivileged "lp" user) and the cupsd binary.
#pragma once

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
    for (int i = 0; i < 200 && !std::filesystem::exists(socket_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  ~PrivateCupsd() {
    cupsd_.reset();
    ::unsetenv("CUPS_SERVER");
  }

  bool running() const { return std::filesystem::exists(socket_); }
  std::string log() const { return read_text(dir_.path / "log/error_log"); }

 private:
  TempDir dir_;
  std::string socket_;
  std::optional<brenvik::test_support::ChildProcess> cupsd_;
};

}  // namespace brenvik::printer_commands::testing
