/*
 * Puts an unpacked package beside the running version and decides at each start which version
 * stays. An install writes a trial record and then switches the `current` link; the next start
 * marks the trial as started, and the program then either reports success through `mark_good` or
 * is sent back by `fall_back`. All state lives in small JSON files and the link, so it survives a
 * crash. The order of the writes matters: each step is placed so that an interruption leaves a
 * version that can be started.
 */
#include "brenvik/updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "brenvik/logging/log.h"
#include "brenvik/updater/signature.h"
#include "brenvik/updater/ustar.h"
#include "brenvik/updater/version.h"

namespace brenvik::updater {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLog = "brenvik_updater::install";
constexpr const char* kTrialFile = "update-trial.json";
constexpr const char* kFailedFile = "update-failed.json";
constexpr std::string_view kStagingPrefix = ".staging-";  // mkdtemp's pattern is this and six characters

// `started` is false from the install until the first start of `version`, then true until the
// trial ends; the end of the trial removes the file.
struct Trial {
  std::string version;
  std::string previous;
  bool started = false;
};

// A rename lasts through a power cut only once its folder is synced. This is best effort: a folder
// that cannot be opened is skipped.
void sync_folder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Written to a new file and renamed into place, so a crash leaves the old text or the new one.
void write_atomically(const fs::path& target, const std::string& text) {
  fs::path tmp = target;
  tmp += ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed before the test, because a full disk may show only when the buffer is written out.
    out.flush();
    if (!out) throw UpdateError("Could not write " + target.filename().string() + ".");
  }
  fs::rename(tmp, target);
  sync_folder(target.parent_path());
}

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A missing, unreadable or incomplete record counts as no trial, so the start is a normal one.
std::optional<Trial> read_trial(const fs::path& root) {
  auto text = read_text(root / kTrialFile);
  if (!text) return std::nullopt;
  try {
    auto j = nlohmann::json::parse(*text);
    Trial t{j.at("version").get<std::string>(), j.at("previous").get<std::string>(), j.at("started").get<bool>()};
    // `previous` is used as a folder name and a link target later, so only version texts get
    // through.
    if (!is_version(t.version) || !is_version(t.previous)) return std::nullopt;
    return t;
  } catch (const std::exception& e) {
    log::warn(kLog, std::string("unreadable update trial record ignored: ") + e.what());
    return std::nullopt;
  }
}

void write_trial(const fs::path& root, const Trial& t) {
  write_atomically(root / kTrialFile,
                   nlohmann::json{{"version", t.version}, {"previous", t.previous}, {"started", t.started}}.dump());
}

// `current` -> versions/<version>, through a new link renamed over the old one.
void point_current_at(const fs::path& root, const std::string& version) {
  fs::path tmp = root / ".current-new";
  std::error_code ec;
  // A link left by an interrupted switch would make the creation below fail.
  fs::remove(tmp, ec);
  // The target is relative, so the link still holds when the whole root is moved.
  fs::create_directory_symlink(fs::path("versions") / version, tmp);
  fs::rename(tmp, root / "current");
  sync_folder(root);
}

}  // namespace

std::optional<fs::path> install_root_of(const fs::path& program_dir) {
  fs::path dir = program_dir.lexically_normal();
  // "/opt/app/versions/0.1.42/" has an empty last part; without this step its version folder would
  // not be recognised. The result for it is "/opt/app".
  if (dir.filename().empty()) dir = dir.parent_path();
  if (!is_version(dir.filename().string()) || dir.parent_path().filename() != "versions") return std::nullopt;
  fs::path root = dir.parent_path().parent_path();
  std::error_code ec;
  if (!fs::is_symlink(root / "current", ec)) return std::nullopt;
  return root;
}

void install_package(const fs::path& root, const fs::path& archive, const std::string& version,
                     const std::string& running_version) {
  if (!is_version(version)) throw UpdateError("The update names no valid version.");
  if (::access(root.c_str(), W_OK) != 0 || ::access((root / "versions").c_str(), W_OK) != 0)
    throw UpdateError("Updates of this installation are managed by the system.");
  // `mkdtemp` replaces the six X in place, so `staging_name` holds the real name afterwards. Lying
  // under root, the folder can be renamed into versions/ without a copy.
  std::string staging_name = (root / ".staging-XXXXXX").string();
  if (!::mkdtemp(staging_name.data()))
    throw UpdateError(std::string("Could not prepare the update: ") + std::strerror(errno));
  const fs::path staging = staging_name;
  std::error_code ec;
  try {
    extract_ustar(archive, staging);
    // `lstat` does not follow links, so a link under the program's name is refused.
    struct stat st {};
    if (::lstat((staging / kProgramFile).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
      throw UpdateError("The update package holds no program.");
    // `mkdtemp` makes the folder for its owner alone; other users must be able to start the
    // program too.
    fs::permissions(staging, fs::perms(0755));
    const fs::path target = root / "versions" / version;
    // A folder left by an earlier attempt at the same version that never became current.
    if (fs::exists(target, ec) && version != running_version) fs::remove_all(target, ec);
    // Renaming onto a folder that still has content fails, so the running version's folder is not
    // overwritten, nor is an old one that could not be cleared.
    fs::rename(staging, target);
    sync_folder(root / "versions");
  } catch (const UpdateError&) {
    fs::remove_all(staging, ec);
    throw;
  } catch (const std::exception& e) {
    fs::remove_all(staging, ec);
    throw UpdateError(std::string("Could not install the update: ") + e.what());
  }
  try {
    // The record comes before the link. A crash in between leaves a trial for a version that is
    // not current, which the running version ignores; the other way round the new version would
    // start without a trial.
    write_trial(root, {version, running_version, false});
    point_current_at(root, version);
  } catch (const std::exception& e) {
    throw UpdateError(std::string("Could not install the update: ") + e.what());
  }
  log::info(kLog, "installed version " + version + " beside " + running_version);
}

TrialStart begin_start(const fs::path& root, const std::string& version) {
  auto trial = read_trial(root);
  if (!trial || trial->version != version) return TrialStart::normal;
  if (!trial->started) {
    trial->started = true;
    // Must be on disk before the window opens: a crash from here on is then recognised at the next
    // start.
    write_trial(root, *trial);
    return TrialStart::trial;
  }
  log::warn(kLog, "version " + version + " did not open its window on its first start; going back to " +
                      trial->previous);
  // If there is no previous program to go back to, this version starts normally.
  return fall_back(root, version) ? TrialStart::fall_back : TrialStart::normal;
}

// Keeps the newest failure: an older version failing later does not make a newer failed one
// offerable again.
static void remember_failed(const fs::path& root, const std::string& version) {
  auto known = failed_version(root);
  // With 0.1.43 on record, a failure of 0.1.42 compares as 1 and changes nothing. A pair that
  // cannot be compared is overwritten.
  if (known && compare_versions(*known, version).value_or(-1) >= 0) return;
  write_atomically(root / kFailedFile, nlohmann::json{{"version", version}}.dump());
}

bool fall_back(const fs::path& root, const std::string& version) {
  auto trial = read_trial(root);
  if (!trial || trial->version != version) return false;
  std::error_code ec;
  // Checked before anything changes, so `current` is not pointed at a version without a program.
  if (!fs::is_regular_file(root / "versions" / trial->previous / kProgramFile, ec)) return false;
  // Remembered before `current` moves: a crash in between at worst remembers a version that is
  // still current, which only holds back offers of that same version.
  try {
    remember_failed(root, version);
  } catch (const std::exception& e) {
    log::warn(kLog, "version " + version + " failed its trial but could not be remembered: " + e.what());
  }
  // The link moves before the record goes. Removing the record first could, after a crash, leave
  // the failed version current and no longer on trial.
  point_current_at(root, trial->previous);
  fs::remove(root / kTrialFile, ec);
  return true;
}

std::optional<std::string> failed_version(const fs::path& root) {
  auto text = read_text(root / kFailedFile);
  if (!text) return std::nullopt;
  try {
    auto j = nlohmann::json::parse(*text);
    auto version = j.at("version").get<std::string>();
    if (is_version(version)) return version;
  } catch (const std::exception& e) {
    log::warn(kLog, std::string("unreadable record of a failed update ignored: ") + e.what());
  }
  return std::nullopt;
}

void remove_abandoned_staging(const fs::path& root) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    // The prefix has 9 characters, so a staging name has exactly 15.
    if (!name.starts_with(kStagingPrefix) || name.size() != kStagingPrefix.size() + 6) continue;
    std::error_code kind;
    // `is_directory` follows links, so a link to a folder has to be ruled out separately.
    if (!entry.is_directory(kind) || entry.is_symlink(kind)) continue;
    std::error_code removed;
    const auto count = fs::remove_all(entry.path(), removed);
    if (removed)
      log::warn(kLog, "an abandoned update folder " + name + " could not be removed: " + removed.message());
    else
      log::info(kLog, "removed the abandoned update folder " + name + " (" + std::to_string(count) + " entries)");
  }
}

void mark_good(const fs::path& root, const std::string& version) {
  auto trial = read_trial(root);
  // Only the version on trial gets further, so later normal starts clean up nothing here.
  if (!trial || trial->version != version) return;
  std::error_code ec;
  // Removed before the cleanup, so a crash during it does not make a good version look failed.
  fs::remove(root / kTrialFile, ec);
  sync_folder(root);
  // Keep this version and the one it replaced; older ones and abandoned staging folders go.
  for (const auto& entry : fs::directory_iterator(root / "versions", ec)) {
    auto name = entry.path().filename().string();
    // After 0.1.42 replaced 0.1.41, every other version folder goes, even one with a higher
    // number. Names that are not versions stay.
    if (name != version && name != trial->previous && is_version(name)) fs::remove_all(entry.path(), ec);
  }
  remove_abandoned_staging(root);
  log::info(kLog, "version " + version + " started and is kept");
}

fs::path program_in_current(const fs::path& root) { return root / "current" / kProgramFile; }

}  // namespace brenvik::updater
