// The updater commands of the pages (the till window alone is granted them):
//
//   plugin:updater|check                 task  () -> null | {rid, version, currentVersion, date, body}
//   plugin:updater|download              task  (rid) -> null; events "updater://download" to the caller
//   plugin:updater|install               task  (rid) -> no answer: the program restarts as the new version
//   plugin:updater|download_and_install  task  (rid) -> the same
//
// `check` asks the endpoint (its "{{target}}", "{{arch}}" and "{{current_version}}" filled in); the
// answer 204, a version that is not newer, or one not newer than a version that failed its trial
// start in this installation (install.h, `failed_version`), is no update. An answer names the package's `url` and
// its `signature` (Base64 of the signature file), with optional `notes` and `pub_date`. The package
// goes to a private file; it is verified after the download and again before it is unpacked, so a
// refused package never reaches the installation. Download events carry {rid, event: "Started",
// contentLength|null}, {rid, event: "Progress", chunkLength} and {rid, event: "Finished"}.
//
// As an installer does elsewhere, a successful install ends the running program: `relaunch` replaces
// it with the version `current` now points at; the call is answered only when that failed.
//
// Addresses: https, or plain http only to a loopback host as written. Work runs on the blocking pool.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brenvik::ipc {
class AppHandle;
class CommandTable;
}

namespace brenvik::updater {

inline constexpr const char* kDownloadEvent = "updater://download";

struct UpdaterSettings {
  std::string endpoint;         // empty: this build checks nowhere and every check finds nothing
  std::string pubkey;           // Base64 of the public key file
  std::string current_version;  // the running program's
  std::optional<std::string> ca_file;
  // Where the running program is installed (see install.h); none: updates are the system's business.
  std::function<std::optional<std::filesystem::path>()> install_root;
  // A private folder for downloaded packages.
  std::function<std::filesystem::path()> download_dir;
  // Starts the installed version in place of this program; returns only when it could not.
  std::function<void(ipc::AppHandle&)> relaunch;
};

// The endpoint with its placeholders filled in for this machine.
std::string endpoint_for(const std::string& endpoint, const std::string& current_version);

// https, or http to a loopback host as written.
bool update_address_allowed(const std::string& url);

// Removes the packages in `download_dir` ("update-" ... ".tar.part") that downloads and installs cut
// short left behind: each is deleted once installed, so any found at start is an abandoned one.
// Call at start, once this program is the only instance.
void remove_abandoned_downloads(const std::filesystem::path& download_dir);

void register_updater_commands(ipc::CommandTable& table, UpdaterSettings settings);

}  // namespace brenvik::updater
