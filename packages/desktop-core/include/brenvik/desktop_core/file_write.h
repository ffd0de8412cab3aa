// The file system's `write_file`: a page's bytes written as one file, only as a direct entry of a
// folder in the write scope (the person's Downloads and Documents, the temporary folder, and the
// application's data, cache and log folders).
//
//   plugin:fs|write_file   task  (path, baseDir?, data) -> text (the file's full path)
//
// `data` is the content in standard Base64. With `baseDir` ("Download", "Document" or "Temp") `path`
// is a plain file name inside that folder, which is created when missing; without it `path` is
// absolute. The scope is checked here, natively: a path with an empty, "." or ".." segment, a
// backslash or a control character, a relative path, or one whose folder (symlinks resolved) is not a
// scope folder itself is refused, so nothing lands in a subfolder or outside. The bytes go to a new
// temporary file beside the target (owner-only), which is then renamed over it: a reader never sees
// half a file, and a symlink placed at the target's name is replaced, never followed.
//
// Thread rule: the write runs on the blocking pool; the scope function must be callable from any
// thread. Register once at start-up, before the first dispatch.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace brenvik::ipc {
class CommandTable;
}

namespace brenvik::desktop_core {

struct WriteScope {
  std::filesystem::path downloads, documents, temp;
  std::vector<std::filesystem::path> app_folders;  // data, cache, logs
};

// The scope of the running program, read from the platform layer at each call.
WriteScope default_write_scope();

// The file to write for a page's absolute path, or nothing when it lies outside the scope.
std::optional<std::filesystem::path> scoped_write_target(const WriteScope& scope, std::string_view path);

void register_file_write_commands(ipc::CommandTable& table,
                                  std::function<WriteScope()> scope = default_write_scope);

}  // namespace brenvik::desktop_core
