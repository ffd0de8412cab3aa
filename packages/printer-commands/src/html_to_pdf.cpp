#include "brenvik/printer_commands/html_to_pdf.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "brenvik/printer_commands/image_loader.h"
#include "brenvik/printer_commands/open_file.h"

extern char** environ;

namespace brenvik::printer_commands {
namespace fs = std::filesystem;
namespace {

fs::path temp_root(const HtmlToPdfOptions& options) {
  if (!options.temp_root.empty()) return options.temp_root;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
}

std::string millis_now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return std::to_string(ms < 0 ? 0 : ms);
}

// Runs the browser without a shell in its own process group; its exit code, or nullopt when it could
// not be started or was killed at the time limit (with every process it started).
std::optional<int> run_browser(const fs::path& browser, const std::vector<std::string>& args,
                               std::chrono::milliseconds limit) {
  std::vector<char*> argv;
  std::string program = browser.string();
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::nullopt;

  auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    // Looked at without reaping, so that the group id cannot be reused before the group is killed.
    siginfo_t info{};
    int rc_wait = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc_wait < 0 && errno != EINTR) return std::nullopt;
    bool exited = rc_wait == 0 && info.si_pid == pid;
    bool late = !exited && std::chrono::steady_clock::now() >= deadline;
    if (exited || late) {
      ::kill(-pid, SIGKILL);  // the helpers the browser started, or all of it at the time limit
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (late || !WIFEXITED(status)) return std::nullopt;
      return WEXITSTATUS(status);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

std::optional<std::string> open_file(const HtmlToPdfOptions& options, const fs::path& file) {
  return options.open_file ? options.open_file(file) : open_with_default_application(file);
}

}  // namespace

std::vector<fs::path> default_browser_paths() {
  return {"/usr/bin/chromium",       "/usr/bin/chromium-browser",
          "/usr/bin/google-chrome",  "/usr/bin/google-chrome-stable",
          "/usr/bin/microsoft-edge", "/usr/bin/microsoft-edge-stable"};
}

std::string html_to_pdf(const std::string& html, const HtmlToPdfOptions& options) {
  std::string t = millis_now();
  std::string pattern = (temp_root(options) / "brenvik-receipt-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error(std::string("Failed to write HTML to temp file: ") + std::strerror(errno));
  }
  fs::path dir = pattern;  // mkdtemp makes it 0700
  fs::path html_path = dir / ("brenvik_receipt_" + t + ".html");
  fs::path pdf_path = dir / ("brenvik_receipt_" + t + ".pdf");
  {
    // Pictures are fetched for at most as long as the browser may run; those not reached stay out.
    auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    PictureLoader load = [&](const std::string& url) -> std::optional<std::string> {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      return options.load_picture ? options.load_picture(url) : load_print_image(url);
    };
    std::string page = prepare_receipt_html(html, load);
    std::ofstream out(html_path, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(page.data(), static_cast<std::streamsize>(page.size())) || !out.flush()) {
      throw std::runtime_error(std::string("Failed to write HTML to temp file: ") + std::strerror(errno));
    }
  }

  auto browsers = options.browsers.empty() ? default_browser_paths() : options.browsers;
  std::optional<fs::path> browser;
  for (const auto& b : browsers) {
    std::error_code ec;
    if (fs::exists(b, ec)) {
      browser = b;
      break;
    }
  }
  if (browser) {
    fs::path profile = dir / "browser-profile";
    std::vector<std::string> args = {
        "--headless",
        "--disable-gpu",
        "--no-sandbox",
        "--run-all-compositor-stages-before-draw",
        "--print-to-pdf-no-header",
        "--no-pdf-header-footer",
        // Nothing the page names can be reached: every host name fails, and every request (loopback
        // included) goes to a proxy that cannot be found.
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--proxy-server=http://proxy.invalid:1",
        "--proxy-bypass-list=<-loopback>",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--user-data-dir=" + profile.string(),
        "--print-to-pdf=" + pdf_path.string(),
        "file://" + html_path.string(),
    };
    auto code = run_browser(*browser, args, options.time_limit);
    std::error_code ec;
    fs::remove_all(profile, ec);
    if (code == 0 && fs::exists(pdf_path, ec)) {
      fs::remove(html_path, ec);
      if (auto error = open_file(options, pdf_path))
        throw std::runtime_error("Failed to open PDF: " + *error);
      return pdf_path.string();
    }
  }
  if (auto error = open_file(options, html_path))
    throw std::runtime_error("Failed to open HTML receipt: " + *error);
  return html_path.string();
}

}  // namespace brenvik::printer_commands
