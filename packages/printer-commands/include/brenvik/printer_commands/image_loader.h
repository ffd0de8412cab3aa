// Pictures for print documents: a media URL read from the media cache's folder, or an https address
// fetched, answered as the base64 text of the picture's bytes (1 byte to 2 MiB).
//
// Blocking (file reads, one HTTP request of at most the time-out, carried by the program's HTTP
// client): call it on the blocking pool. Calls are independent.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik::printer_commands {

struct ImageLoadOptions {
  // The media root (the cache folder's brenvik_media); the default resolves the application's cache
  // folder and gives nullopt when it cannot.
  std::function<std::optional<std::filesystem::path>()> media_root;
  std::chrono::milliseconds timeout{5000};
  std::size_t max_bytes = 2097152;
  std::optional<std::string> ca_file;  // trust this bundle instead of the system's (tests)
  std::optional<std::string> ca_origin;  // ...for this origin alone (http::Policy)
};

using ImageBytes = std::vector<std::uint8_t>;

// The file a media URL names inside the media root, or nullopt: not a media URL, a path with an empty,
// ".", "..", backslash or NUL part, a file outside the root (symlinks followed), missing, empty or too big.
std::optional<ImageBytes> read_cached_media_file(std::string_view url,
                                                 const std::filesystem::path& media_root,
                                                 std::size_t max_bytes);

// One GET of an https URL (redirects to https only); nullopt for any failure, a 4xx/5xx status, or a
// body that is empty or over the limit.
std::optional<ImageBytes> fetch_remote_image(const std::string& url, const ImageLoadOptions& options);

// The media file, else the remote picture, as base64; nullopt when neither can be had.
std::optional<std::string> load_print_image(const std::string& url, const ImageLoadOptions& options = {});

std::string base64_encode(const ImageBytes& bytes);

}  // namespace brenvik::printer_commands
