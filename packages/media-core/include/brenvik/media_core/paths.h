// Where the cache's files live, their local URLs, and confinement of every path the cache serves
// or deletes to the media root.
//
// Pure functions of their arguments and the file system; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik::media {

namespace fs = std::filesystem;

// The final file of an item: <root>/<images|videos>/<hash[0:2]>/<hash>.<webp|mp4>.
fs::path final_file_path(const fs::path& root, std::string_view identity_hash, bool video);
// The temporary file of a running download: <root>/temp/<hash>.tmp.
fs::path temp_file_path(const fs::path& root, std::string_view identity_hash);

// Lowercase hexadecimal SHA-256 of the text's bytes.
std::string sha256_hex(std::string_view text);

// The URL of a cached file: with a base, the base, "/" and the path relative to the root;
// without one, a file URL. Never fails.
std::string file_url_for_path(const std::optional<std::string>& protocol_base, const fs::path& root,
                              const fs::path& path);
// file_url_for_path, plus "?v=<version>" when the entry has a version, so that a new version gets
// a new URL and is not hidden behind the old answer's immutable caching. The scheme ignores queries.
std::string local_url(const std::optional<std::string>& protocol_base, const fs::path& root, const fs::path& path,
                      const std::optional<std::int64_t>& version);

// A request path (already without its leading "/", query and fragment) made safe to read under the
// root: refused (nullopt) for empty, ".", "..", backslash- or NUL-holding segments, or when the
// existing file resolves (symbolic links followed) outside the root.
std::optional<fs::path> confine_request_path(const fs::path& root, std::string_view relative);
// A path read back from the database, made safe to delete: it must lie lexically under the root
// without "." or ".." parts, and its folder must resolve inside the root.
std::optional<fs::path> confine_stored_path(const fs::path& root, const fs::path& stored);
// Removes a stored path when it is confined; errors are ignored. Gives whether a file was removed.
bool remove_media_file(const fs::path& root, const fs::path& stored);

}  // namespace brenvik::media
