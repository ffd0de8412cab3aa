/*
 * Runs register_deep_link_scheme in a temporary tree and checks the two files it leaves: the
 * desktop entry under XDG_DATA_HOME and the default handler in mimeapps.list under
 * XDG_CONFIG_HOME. The fixture points both variables into the tree before each test, so the
 * desktop settings of whoever runs the tests stay untouched. The last test also checks the paths
 * reported for the running executable.
 */
#include "brenvik/platform/deep_link_registration.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <random>

#include "brenvik/platform/executable.h"

namespace fs = std::filesystem;
using namespace brenvik::platform;

namespace {

// Reads the whole file unchanged; a missing file gives an empty string, so the comparison fails
// with a readable difference.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DeepLink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random number keeps test processes running side by side out of each other's tree.
    root = fs::temp_directory_path() / ("brenvik-deeplink-" + std::to_string(rd()));
    fs::create_directories(root);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
  }
  fs::path root;
};

}  // namespace

TEST_F(DeepLink, WritesTheDesktopEntryAndMakesItTheSchemesDefaultHandler) {
  fs::create_directories(root / "config");
  // The seeded list has an unrelated section, an unrelated default and an old handler for the
  // scheme; only the old handler may change.
  std::ofstream(root / "config" / "mimeapps.list") << "[Added Associations]\ntext/plain=editor.desktop;\n\n"
                                                       "[Default Applications]\ntext/html=browser.desktop\n"
                                                       "x-scheme-handler/com.brenvik.pos=old.desktop\n";
  ASSERT_TRUE(register_deep_link_scheme("com.brenvik.pos", "/opt/Brenvik POS/brenvik-pos"));
  // The path contains a space, so Exec must quote it; %u stays outside the quotes because the
  // desktop replaces it with the link.
  EXPECT_EQ(read(root / "data" / "applications" / "com.brenvik.pos.desktop"),
            "[Desktop Entry]\nType=Application\nName=Brenvik POS\n"
            "Exec=\"/opt/Brenvik POS/brenvik-pos\" %u\nTerminal=false\nNoDisplay=true\n"
            "MimeType=x-scheme-handler/com.brenvik.pos;\n");
  EXPECT_EQ(read(root / "config" / "mimeapps.list"),
            "[Added Associations]\ntext/plain=editor.desktop;\n\n"
            "[Default Applications]\ntext/html=browser.desktop\n"
            "x-scheme-handler/com.brenvik.pos=com.brenvik.pos.desktop\n");

  // Run again at the next start: nothing is duplicated.
  ASSERT_TRUE(register_deep_link_scheme("com.brenvik.pos", "/opt/x$y/brenvik-pos"));
  // The file must hold x, two backslashes, then $y: quoting in Exec turns $ into \$, and the
  // string escaping of desktop entries doubles that backslash.
  EXPECT_NE(read(root / "data" / "applications" / "com.brenvik.pos.desktop").find("Exec=\"/opt/x\\\\$y/brenvik-pos\" %u"),
            std::string::npos);
  EXPECT_EQ(read(root / "config" / "mimeapps.list"),
            "[Added Associations]\ntext/plain=editor.desktop;\n\n"
            "[Default Applications]\ntext/html=browser.desktop\n"
            "x-scheme-handler/com.brenvik.pos=com.brenvik.pos.desktop\n");
}

TEST_F(DeepLink, AddsTheSectionWhenMissingAndFailsQuietlyWhereItCannotWrite) {
  // Nothing was created under root here, so registration has to make the data and config folders
  // itself.
  ASSERT_TRUE(register_deep_link_scheme("com.brenvik.pos", "/usr/bin/brenvik-pos"));
  EXPECT_EQ(read(root / "config" / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/com.brenvik.pos=com.brenvik.pos.desktop\n");

  std::ofstream(root / "blocked") << "a file where a folder should be";
  // A regular file as the data folder makes creating anything below it fail even for root, which a
  // permission bit would not.
  setenv("XDG_DATA_HOME", (root / "blocked").c_str(), 1);
  EXPECT_FALSE(register_deep_link_scheme("com.brenvik.pos", "/usr/bin/brenvik-pos"));
  EXPECT_TRUE(executable_path().has_value());
  // Resources are expected beside the executable, here the test binary.
  EXPECT_EQ(resource_dir(), executable_path()->parent_path());
}
