// An installation as a shop's is laid out: versions/0.1.41 with its program, `current` pointing at
// it, and a package of version 0.1.42 beside it, ready to install.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "brenvik/test_support/temp_dir.h"
#include "tar_writer.h"

namespace brenvik::updater::testing {

struct Installed {
  test_support::TempDir tmp;
  std::filesystem::path root = tmp / "brenvik";
  Installed() {
    namespace fs = std::filesystem;
    fs::create_directories(root / "versions/0.1.41");
    std::ofstream(root / "versions/0.1.41/brenvik-pos") << "old";
    fs::permissions(root / "versions/0.1.41/brenvik-pos", fs::perms(0755));
    fs::create_directory_symlink("versions/0.1.41", root / "current");
    std::ofstream(tmp / "new.tar", std::ios::binary) << tar_of({{"brenvik-pos", '0', "new", "", 0755}});
  }
  std::string current() const { return std::filesystem::read_symlink(root / "current").string(); }
};

}  // namespace brenvik::updater::testing
