// The person's own folders, as the desktop names them.
//
// Downloads and Documents: the XDG_DOWNLOAD_DIR and XDG_DOCUMENTS_DIR lines of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), "$HOME/..." expanded; without a line, or with
// one naming HOME itself, ~/Downloads and ~/Documents. Temporary: $TMPDIR, else /tmp.
// Read afresh on every call, nothing created; any thread. Fails (std::runtime_error) when HOME is unset
// and the file gives no absolute folder.
#pragma once

#include <filesystem>

namespace brenvik::platform {

std::filesystem::path download_dir();
std::filesystem::path documents_dir();
std::filesystem::path temp_dir();

}  // namespace brenvik::platform
