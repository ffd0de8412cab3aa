/*
 * Builds small archives in memory with tar_of, writes each to a temporary folder and unpacks it
 * with extract_ustar into an out folder beside it. One test checks the contents and mode of what
 * was unpacked; the others expect an UpdateError. The table of refusals compares whole messages,
 * so rewording an error in the extractor means changing it here too.
 */
#include "brenvik/updater/ustar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "brenvik/test_support/temp_dir.h"
#include "brenvik/updater/signature.h"
#include "tar_writer.h"

namespace brenvik::updater {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;
using testing::tar_of;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary destroyed at the end of the statement, which flushes and closes the
// file before extract_ustar opens it.
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(Ustar, UnpacksFoldersAndFilesWithTheirModes) {
  test_support::TempDir tmp;
  // The archive has no entry for ./assets/catalog/, so the seed file unpacks only if extraction
  // makes the missing parent folder itself.
  write(tmp / "p.tar", tar_of({{"./", '5', "", "", 0755},
                               {"./brenvik-pos", '0', "program", "", 04755},
                               {"./assets/", '5', "", "", 0755},
                               {"./assets/catalog/seed.jsonl", '0', "{}\n"}}));
  fs::create_directory(tmp / "out");
  extract_ustar(tmp / "p.tar", tmp / "out");
  EXPECT_EQ(read(tmp / "out/brenvik-pos"), "program");
  EXPECT_EQ(read(tmp / "out/assets/catalog/seed.jsonl"), "{}\n");
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "out/brenvik-pos").c_str(), &st), 0);
  // The mask 07777 keeps the set-id and sticky bits in the comparison; with 0777 a surviving 04755
  // would pass unnoticed.
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-id bits are dropped";
}

TEST(Ustar, RefusesWhatCouldLeaveOrEscapeTheFolder) {
  struct Case {
    const char* name;
    std::string archive;
    const char* error;
  };
  // A ustar header begins with the entry's name, so turning 'a' into 'b' raises the byte sum by
  // one while the stored checksum stays as it was.
  std::string bad_sum = tar_of({{"a", '0', "x"}});
  bad_sum[0] = 'b';
  // The cut-short archive keeps its 512-byte header but only 188 of the 600 data bytes. The 512
  // 'z' bytes fill one whole block, so that case fails on content, not on length.
  const std::vector<Case> cases = {
      {"absolute path", tar_of({{"/etc/x", '0', "x"}}), "The update package holds an absolute path: /etc/x"},
      {"dot-dot", tar_of({{"a/../../x", '0', "x"}}), "The update package holds a path leaving its folder: a/../../x"},
      {"symbolic link", tar_of({{"lib", '2', "", "/etc"}}), "The update package holds a link: lib"},
      {"hard link", tar_of({{"h", '1', "", "/etc/passwd"}}), "The update package holds a link: h"},
      {"character device", tar_of({{"tty", '3'}}), "The update package holds a device or pipe: tty"},
      {"block device", tar_of({{"sda", '4'}}), "The update package holds a device or pipe: sda"},
      {"fifo", tar_of({{"f", '6'}}), "The update package holds a device or pipe: f"},
      {"extended header", tar_of({{"pax", 'x', "path=x"}}), "The update package holds an entry of an unknown kind: pax"},
      {"bad checksum", bad_sum, "The update package has a bad checksum."},
      {"cut short", tar_of({{"a", '0', std::string(600, 'x')}}, false).substr(0, 700), "The update package is cut short."},
      {"no end blocks", tar_of({{"a", '0', "x"}}, false), "The update package is cut short."},
      {"not tar", std::string(512, 'z'), "The update package is not a tar archive."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir tmp;
    write(tmp / "p.tar", c.archive);
    fs::create_directory(tmp / "out");
    try {
      extract_ustar(tmp / "p.tar", tmp / "out");
      // ADD_FAILURE records the failure without leaving the test, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const UpdateError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    // Seen from out, a/../../x resolves to x in the temporary folder, so this path would exist if
    // that entry had been written before the refusal.
    EXPECT_FALSE(fs::exists(tmp / "x"));
  }
}

TEST(Ustar, AFileNamedLikeAFolderIsRefused) {
  test_support::TempDir tmp;
  // Both entries come to the same path once the slash is dropped, and the first is valid alone, so
  // the refusal has to come from the second.
  write(tmp / "p.tar", tar_of({{"a", '0', "x"}, {"a/", '5'}}));
  fs::create_directory(tmp / "out");
  EXPECT_THROW(extract_ustar(tmp / "p.tar", tmp / "out"), UpdateError);
}

}  // namespace
}  // namespace brenvik::updater
