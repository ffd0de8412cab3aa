/*
 * Runs one thumbnail download twice against a local HTTPS double, first without and then with the
 * certificate authority file found in the double's media directory. Each pass waits for the sink's
 * event, then checks the event's name and the number of cached rows.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brenvik/media_core/download.h"
#include "devserver.h"
#include "fixture.h"

using namespace brenvik::media;
using namespace brenvik::media::testing;

namespace {

// A file that cannot be opened yields an empty string, which the prefix assertion on the base
// address then catches.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A download from the double's media server succeeds only when the store is told to trust the
// double's certificate authority: the system's trust is never widened for it.
TEST(HttpsDownload, TrustsTheTestAuthorityOnlyWhenGivenIt) {
  TempDir media_dir;
  auto double_ = DevServer::start(BRENVIK_SOURCE_DIR, {"--media-dir", media_dir.path().string()});
  if (!double_) GTEST_SKIP() << "the backend double is not built (devserver/dist)";
  const std::string base = read_text(media_dir.path() / "media-base");
  ASSERT_TRUE(base.starts_with("https://127.0.0.1:")) << base;
  const std::string url = base + "/shops/s/products/i/images/m/thumb.webp";

  for (bool trusted : {false, true}) {
    // A fresh store for each pass keeps the first pass's failed attempt out of the second pass's
    // row count.
    StoreFixture f;
    MediaStoreOptions options;
    options.now_seconds = [clock = f.now] { return clock->load(); };
    if (trusted) options.ca_file = (media_dir.path() / "ca.pem").string();
    f.store = open_media_store(*f.runtime, f.root, f.db_path, std::string("brenvik-media://localhost"), f.sink,
                               options);
    spawn_download_deduplicated(f.store, MediaRequest{"shops/s/products/i/images/m", "thumb", "image", {}, url});
    // The event key is the request's path and variant joined by a colon.
    auto event = f.sink->wait_for("shops/s/products/i/images/m:thumb");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, trusted ? "media-cached" : "media-cache-error") << event->text;
    EXPECT_EQ(f.scalar("SELECT count(*) FROM media_cache WHERE status = 'cached'"), trusted ? 1 : 0);
  }
}

}  // namespace
