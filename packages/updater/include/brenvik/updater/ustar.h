// A strict reader of the update package: a POSIX ustar archive of the program's folder. Only regular
// files and folders are unpacked; an absolute path, a ".." step, a link, a device, a FIFO, an
// extended header, a bad checksum or a short archive refuses the whole package.
//
// Blocking file I/O; any thread.
#pragma once

#include <filesystem>

namespace brenvik::updater {

// Unpacks `archive` into `dest`, an existing empty folder. Throws UpdateError naming the refused entry.
// What was written before a refusal stays in `dest`: the caller removes the folder.
void extract_ustar(const std::filesystem::path& archive, const std::filesystem::path& dest);

}  // namespace brenvik::updater
