// Request paths of the media scheme against a small media root: whatever the path, a confined result
// lies under the root.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "brenvik/media_core/paths.h"

namespace fs = std::filesystem;

namespace {

const fs::path& media_root() {
  static const fs::path root = [] {
    auto dir = fs::temp_directory_path() / ("brenvik-fuzz-media-" + std::to_string(::getpid()));
    fs::create_directories(dir / "images");
    std::ofstream(dir / "images" / "a.png") << "png";
    std::error_code ec;
    fs::create_symlink("/etc/hostname", dir / "images" / "out", ec);  // a link out of the root
    std::atexit([] { std::error_code ignored; fs::remove_all(media_root(), ignored); });
    return fs::canonical(dir);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view relative(reinterpret_cast<const char*>(data), size);
  const auto& root = media_root();
  auto confined = brenvik::media::confine_request_path(root, relative);
  if (confined) {
    std::error_code ec;
    auto real = fs::weakly_canonical(*confined, ec);
    auto rel = real.lexically_relative(root);
    if (ec || rel.empty() || *rel.begin() == "..") std::abort();
  }
  return 0;
}
