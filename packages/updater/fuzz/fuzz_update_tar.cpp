// An update package is unpacked only after its signature verified, but the reader is the last guard
// of the installation: whatever the bytes, it unpacks inside its folder or refuses with an
// UpdateError, and nothing appears beside that folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "brenvik/updater/signature.h"
#include "brenvik/updater/ustar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  // Never destroyed, so that the clean-up at exit still knows the folder.
  static const fs::path& base = *[] {
    std::string tmpl = (fs::temp_directory_path() / "brenvik-fuzz-tar-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    auto* dir = new fs::path(tmpl);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(base, ec);
    });
    return dir;
  }();
  fs::remove_all(base / "out");
  fs::create_directories(base / "out");
  std::ofstream(base / "p.tar", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    brenvik::updater::extract_ustar(base / "p.tar", base / "out");
  } catch (const brenvik::updater::UpdateError&) {
  }
  for (const auto& entry : fs::directory_iterator(base)) {
    const auto name = entry.path().filename();
    if (name != "out" && name != "p.tar") std::abort();
  }
  for (const auto& entry : fs::recursive_directory_iterator(base / "out"))
    if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory())) std::abort();
  return 0;
}
