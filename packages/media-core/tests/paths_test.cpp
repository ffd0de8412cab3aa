/*
 * Checks how cache paths are built, turned into URLs and confined to the media root. The URL and
 * layout tests only compare strings and need no files. The confinement test builds a real tree
 * with symbolic links, because some escapes show only once links are resolved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brenvik/media_core/paths.h"
#include "fixture.h"

using namespace brenvik::media;
using namespace brenvik::media::testing;
namespace fs = std::filesystem;

TEST(Paths, LocalUrls) {
  const fs::path root = "/c/brenvik_media";
  const fs::path file = root / "images" / "ab" / "abcd.webp";
  const std::optional<std::string> base = "brenvik-media://localhost";
  EXPECT_EQ(file_url_for_path(base, root, file), "brenvik-media://localhost/images/ab/abcd.webp");
  // A trailing slash on the base must not produce a double slash.
  EXPECT_EQ(file_url_for_path(std::string("brenvik-media://localhost/"), root, file),
            "brenvik-media://localhost/images/ab/abcd.webp");
  // Without a base the result is a file URL with the space percent-encoded. An absolute path
  // brings its own third slash; a relative one gets just two.
  EXPECT_EQ(file_url_for_path(std::nullopt, root, "/c/a b.webp"), "file:///c/a%20b.webp");
  EXPECT_EQ(file_url_for_path(std::nullopt, root, "rel/x.webp"), "file://rel/x.webp");
  EXPECT_EQ(local_url(base, root, file, 4), "brenvik-media://localhost/images/ab/abcd.webp?v=4");
  EXPECT_EQ(local_url(base, root, file, std::nullopt), "brenvik-media://localhost/images/ab/abcd.webp");
}

TEST(Paths, FileLayoutAndIdentityHash) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The first two characters of the hash name the subfolder, so "ba78" lands in "ba". Temp files
  // sit flat in one folder whatever their kind.
  EXPECT_EQ(final_file_path("/r", "ba78", true), fs::path("/r/videos/ba/ba78.mp4"));
  EXPECT_EQ(final_file_path("/r", "ba78", false), fs::path("/r/images/ba/ba78.webp"));
  EXPECT_EQ(temp_file_path("/r", "ba78"), fs::path("/r/temp/ba78.tmp"));
}

TEST(Paths, RequestPathsAreConfinedToTheRoot) {
  TempDir dir;
  const fs::path root = dir.path() / "brenvik_media";
  write_file(root / "images" / "ab" / "x.webp", 4);
  write_file(dir.path() / "secret.txt", 4);
  fs::create_directories(root / "links");
  fs::create_symlink(dir.path() / "secret.txt", root / "links" / "out.webp");
  // Through this link a request can reach the parent directory without any ".." in its text.
  fs::create_symlink(dir.path(), root / "links" / "up");
  fs::create_symlink(root / "images" / "ab" / "x.webp", root / "links" / "in.webp");

  // Empty, "." and ".." segments are refused even where the path would still end inside the root.
  // The entry with an embedded NUL needs an explicit length, or the string would stop at the NUL
  // and look like a valid path.
  struct Case {
    std::string path;
    bool served;
  } cases[] = {
      {"images/ab/x.webp", true},
      {"links/in.webp", true},  // a link that stays inside is fine
      {"", false},
      {"images//ab/x.webp", false},
      {"images/./ab/x.webp", false},
      {"images/../images/ab/x.webp", false},
      {"../secret.txt", false},
      {"images\\ab\\x.webp", false},
      {std::string("images/ab/x.webp\0.png", 22), false},
      {"links/out.webp", false},
      {"links/up/secret.txt", false},
      {"images/ab/missing.webp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(confine_request_path(root, c.path).has_value(), c.served) << c.path;

  const fs::path outside = dir.path() / "secret.txt";
  EXPECT_FALSE(confine_stored_path(root, outside));
  EXPECT_FALSE(confine_stored_path(root, root / ".." / "secret.txt"));
  EXPECT_FALSE(confine_stored_path(root, root / "links" / "up" / "secret.txt"));
  // Stored paths must be absolute and lie below the root; the root itself does not qualify.
  EXPECT_FALSE(confine_stored_path(root, root));
  EXPECT_FALSE(confine_stored_path(root, "images/ab/x.webp"));
  EXPECT_TRUE(confine_stored_path(root, root / "images" / "ab" / "x.webp"));
  EXPECT_TRUE(remove_media_file(root, root / "links" / "out.webp"));  // removes the link, not its target
  EXPECT_TRUE(fs::exists(outside));
}
