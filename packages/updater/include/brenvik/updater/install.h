// How an installed program is laid out and how an update replaces it:
//
//   <root>/versions/<version>/   one folder per installed version (the program and its assets)
//   <root>/current               a link to "versions/<version>", replaced in one rename
//   <root>/update-trial.json     while a new version has not yet opened its window
//   <root>/update-failed.json    the newest version that failed its trial start and was left
//
// An update is unpacked into a private folder under <root> (the same file system), renamed into
// versions/, and `current` is switched. The new version's first start is a trial: once its window is
// open it marks itself good. A trial start that never got that far sends the next start back to the
// previous version (and a start that fails during the trial falls back at once). The window opens
// before the pages upgrade the shop schema, so a version that may have upgraded it is never left.
//
// Blocking file I/O; one updater at a time per installation (the single-instance guard).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brenvik::updater {

inline constexpr const char* kProgramFile = "brenvik-pos";

// <root> when `program_dir` is <root>/versions/<version> and <root>/current is a link; else none (a
// program run from its build folder, or installed by the system's package manager).
std::optional<std::filesystem::path> install_root_of(const std::filesystem::path& program_dir);

// Throws UpdateError("Updates of this installation are managed by the system.") when the user cannot
// write <root>; other failures as UpdateError with their reason. `archive` must have been verified.
void install_package(const std::filesystem::path& root, const std::filesystem::path& archive,
                     const std::string& version, const std::string& running_version);

enum class TrialStart { normal, trial, fall_back };

// Called at start, before the window: `trial` when this is the first start of a new version (which
// then must call `mark_good` once its window is open); `fall_back` when this version already had its
// trial start and did not open its window: `current` then points at the previous version again and
// the caller starts that one (`program_in_current`).
TrialStart begin_start(const std::filesystem::path& root, const std::string& version);

// The window is open: the trial ends and versions older than the previous one are removed.
void mark_good(const std::filesystem::path& root, const std::string& version);

// A start of a trial version failed: `current` goes back to the previous version, and the version
// is remembered as failed (see `failed_version`). True when it did.
bool fall_back(const std::filesystem::path& root, const std::string& version);

// The newest version this installation fell back from; none when no trial failed (or the record
// cannot be read). An update check offers only versions newer than it, so a version that cannot
// start here is not downloaded and installed again every hour.
std::optional<std::string> failed_version(const std::filesystem::path& root);

// Removes the staging folders (".staging-" and six characters) of installs that were cut short:
// the program killed while unpacking leaves one, as large as the package. Only folders the updater
// makes are touched. Call at start, once this program is the installation's only instance: an
// install under way in another instance would lose its folder.
void remove_abandoned_staging(const std::filesystem::path& root);

std::filesystem::path program_in_current(const std::filesystem::path& root);

}  // namespace brenvik::updater
