/*
 * Pins how JSON becomes media requests and cache limits, which input is refused with
 * JsonReadError, how limits are raised to their minimums, and how a download key is joined.
 */
#include <gtest/gtest.h>

#include "brenvik/media_core/types.h"

using namespace brenvik::media;

// An unknown key is ignored, and missing optional keys leave their fields empty. In the array form
// position decides the field, and a null version reads as absent.
TEST(MediaRequest, ReadsObjectAndArrayForms) {
  auto r = read_media_request(Json{{"normalizedPath", "p/q.webp"}, {"variant", "thumb"}, {"mediaType", "image"},
                                   {"version", 3}, {"remoteUrl", "http://x/y"}, {"extra", true}});
  EXPECT_EQ(r.normalized_path, "p/q.webp");
  EXPECT_EQ(r.version, 3);
  EXPECT_EQ(r.remote_url, "http://x/y");
  auto bare = read_media_request(Json{{"normalizedPath", "p"}, {"variant", "v"}, {"mediaType", "video"}});
  EXPECT_FALSE(bare.version);
  EXPECT_FALSE(bare.remote_url);
  auto arr = read_media_request(Json::array({"p", "v", "image", nullptr, "http://x"}));
  EXPECT_EQ(arr.remote_url, "http://x");
  EXPECT_FALSE(arr.version);
}

// The version must be a whole number that fits: 1.5 is refused, and so is 18446744073709551615,
// which is 2^64 - 1 and beyond a signed 64-bit integer.
TEST(MediaRequest, RefusesMissingKeysAndWrongTypes) {
  const Json bad[] = {
      Json{{"variant", "v"}, {"mediaType", "image"}},
      Json{{"normalizedPath", 1}, {"variant", "v"}, {"mediaType", "image"}},
      Json{{"normalizedPath", "p"}, {"variant", "v"}, {"mediaType", "image"}, {"version", 1.5}},
      Json{{"normalizedPath", "p"}, {"variant", "v"}, {"mediaType", "image"}, {"version", 18446744073709551615ull}},
      Json{{"normalizedPath", "p"}, {"variant", "v"}, {"mediaType", "image"}, {"remoteUrl", 5}},
      Json("p"),
      Json::array({"p", "v"}),
  };
  for (const auto& j : bad) EXPECT_THROW(read_media_request(j), JsonReadError) << j.dump();
}

// Reading keeps small values such as 1 and 2 as they are; raising them is the separate step tested
// below.
TEST(CacheLimits, ReadsBothFormsAndRaisesToMinimums) {
  EXPECT_EQ(read_cache_limits(Json{{"imageLimitBytes", 1}, {"videoLimitBytes", 2}, {"x", 0}}), (CacheLimits{1, 2}));
  EXPECT_EQ(read_cache_limits(Json::array({5, 6})), (CacheLimits{5, 6}));
  EXPECT_THROW(read_cache_limits(Json::array({5})), JsonReadError);
  EXPECT_THROW(read_cache_limits(Json{{"imageLimitBytes", 1}}), JsonReadError);
  EXPECT_THROW(read_cache_limits(Json{{"imageLimitBytes", 1}, {"videoLimitBytes", "2"}}), JsonReadError);

  // The minimums are 50 MiB (52428800) for images and 100 MiB (104857600) for videos. One byte
  // above a minimum stays unchanged, and negative values are raised too.
  struct Case {
    std::int64_t in_image, in_video, image, video;
  } cases[] = {{1, 1, 52428800, 104857600},
               {-1, -1, 52428800, 104857600},
               {52428801, 104857601, 52428801, 104857601},
               {60000000, 200000000, 60000000, 200000000}};
  for (const auto& c : cases)
    EXPECT_EQ(raised_to_minimums({c.in_image, c.in_video}), (CacheLimits{c.image, c.video})) << c.in_image;
}

// The join escapes nothing, so two different pairs can share the key "a:b:c".
TEST(DownloadKey, IsAPlainJoin) {
  EXPECT_EQ(download_key("a:b", "c"), "a:b:c");
  EXPECT_EQ(download_key("a", "b:c"), "a:b:c");
}
