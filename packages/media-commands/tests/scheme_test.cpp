/*
 * Tests of the media scheme's request handler, run against real files in a temporary directory.
 * Two tests pass the media root explicitly and walk a table of requests, comparing status, headers
 * and body; the last lets the handler find the root through an environment variable. The checks
 * are non-fatal, so one failing row does not hide the rows after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "brenvik/media_commands/scheme.h"
#include "fixture.h"

using namespace brenvik::media;
using brenvik::media::testing::TempDir;
using brenvik::media::testing::write_file;
namespace fs = std::filesystem;

namespace {
// Collecting the headers in a map lets a test look them up by name with `[]`; a header the
// response lacks then reads as an empty string.
std::map<std::string, std::string> headers_of(const MediaSchemeResponse& r) {
  return {r.headers.begin(), r.headers.end()};
}
}  // namespace

TEST(MediaScheme, ServesFilesWithTheirTypeAndRefusesTheRest) {
  TempDir dir;
  // The root is a subfolder of the temporary directory, so `outside.webp` really exists one level
  // above it and the `..` rows cannot get 404 merely because the file is absent.
  const fs::path root = dir.path() / "brenvik_media";
  write_file(root / "videos" / "ab" / "v.mp4", 10, 'v');
  write_file(root / "images" / "ab" / "i.webp", 6, 'i');
  write_file(root / "images" / "ab" / "upper.MP4", 3);
  write_file(root / "images" / "ab" / "noext", 3);
  write_file(root / "images" / "ab" / "empty.webp", 0);
  write_file(dir.path() / "outside.webp", 3);

  struct Case {
    std::string path;
    int status;
    const char* type;
  } cases[] = {
      {"/videos/ab/v.mp4", 200, "video/mp4"},
      {"/images/ab/i.webp", 200, "image/webp"},
      {"/images/ab/i.webp?v=3", 200, "image/webp"},
      {"///images/ab/i.webp#frag", 200, "image/webp"},
      {"/images/ab/upper.MP4", 200, "image/webp"},
      {"/images/ab/noext", 200, "image/webp"},
      {"/images/ab/empty.webp", 404, "text/plain"},
      {"/images/ab/missing.webp", 404, "text/plain"},
      {"/images/ab", 404, "text/plain"},
      {"/../outside.webp", 404, "text/plain"},
      {"/images/../../outside.webp", 404, "text/plain"},
      {"/", 404, "text/plain"},
  };
  for (const auto& c : cases) {
    auto r = serve_media_request(root, {c.path, {}});
    EXPECT_EQ(r.status, c.status) << c.path;
    auto h = headers_of(r);
    EXPECT_EQ(h["Content-Type"], c.type) << c.path;
    EXPECT_EQ(h["Content-Length"], std::to_string(r.body.size())) << c.path;
    EXPECT_EQ(h["Access-Control-Allow-Origin"], "*");
    EXPECT_EQ(h["Cache-Control"], "max-age=31536000, immutable");
    // Refused, missing, empty and directory paths share one answer, so Content-Length is 9 for
    // each of them.
    if (c.status == 404) {
      EXPECT_EQ(r.body, "Not Found");
    }
  }
  EXPECT_EQ(serve_media_request(root, {"/videos/ab/v.mp4", {}}).body, std::string(10, 'v'));
}

TEST(MediaScheme, AnswersByteRangesSoVideosCanSeek) {
  TempDir dir;
  const fs::path root = dir.path() / "brenvik_media";
  fs::create_directories(root / "videos");
  {
    // Each byte is the digit of its own offset, so a body shows which range was served. The
    // enclosing block closes the stream, flushing the bytes before the first request.
    std::ofstream out(root / "videos" / "v.mp4", std::ios::binary);
    out << "0123456789";
  }
  // With 10 bytes, "-3" means the last three (10 - 3 = 7, so 7-9), and an end of 100 is cut to 9.
  // Offset 10 is past the last byte, hence 416.
  struct Case {
    const char* range;
    int status;
    const char* body;
    const char* content_range;
  } cases[] = {
      {"bytes=0-3", 206, "0123", "bytes 0-3/10"},
      {"bytes=4-", 206, "456789", "bytes 4-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=8-100", 206, "89", "bytes 8-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", ""},  // several ranges: the whole file
      {"pages=1-2", 200, "0123456789", ""},
      {"bytes=5-2", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    auto r = serve_media_request(root, {"/videos/v.mp4", {{"range", c.range}}});
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.body, c.body) << c.range;
    auto h = headers_of(r);
    // An empty expectation also matches an absent Content-Range, as in the rows answered with the
    // whole file.
    EXPECT_EQ(h["Content-Range"], c.content_range) << c.range;
    EXPECT_EQ(h["Content-Length"], std::to_string(r.body.size())) << c.range;
    EXPECT_EQ(h["Accept-Ranges"], "bytes");
  }
}

TEST(MediaScheme, FindsTheMediaRootInTheCacheDirectory) {
  TempDir dir;
  write_file(dir.path() / "brenvik_media" / "images" / "x.webp", 2);
  ::setenv("BRENVIK_CACHE_DIR", dir.path().c_str(), 1);
  // This overload takes no root, so the variable must be set before the call.
  EXPECT_EQ(serve_media_request({"/images/x.webp", {}}).status, 200);
  ::unsetenv("BRENVIK_CACHE_DIR");
}
