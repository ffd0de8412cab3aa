/*
 * Checks how a content type is picked, how a request path finds an asset and how a packed asset is
 * read back. The fixture packs five short texts with Brotli and describes each in an entry; the
 * index tests build an AssetIndex from those entries, let it resolve a path to an entry and hand
 * the entry to load. Each text names its own path, so a wrong pick shows in the loaded content.
 */
#include "brenvik/shell/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace brenvik::shell {
namespace {

// `size` goes in as the room in `out` and comes back as the bytes written, so the resize cuts the
// unused tail.
std::string brotli(std::string_view plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(ContentType, FromFirstBytesThenExtension) {
  using namespace std::string_view_literals;
  // The sv suffix keeps bytes after a NUL: as a plain C string the icon's header would be empty.
  // The mp4 literal is split because \x18 would otherwise take the f of "ftyp" as another hex
  // digit.
  struct Case {
    std::string_view path, bytes, type;
  } cases[] = {
      {"/images/logo.webp", "RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"/og-image.png", "\x89PNG\r\n\x1a\n...."sv, "image/png"},
      {"/favicon.ico", "\0\0\1\0\1\0"sv, "image/vnd.microsoft.icon"},
      {"/a.png", "not a picture", "text/html"},  // unknown extension, no magic
      {"/index.txt", "1:HL[\"/x\"]", "text/plain"},
      {"/index.html", "<!DOCTYPE html>", "text/html"},
      {"/_next/static/css/app.CSS", "body{}", "text/css"},
      {"/_next/static/chunks/main.js", "(()=>{})()", "text/javascript"},
      {"/m.mjs", "export{}", "text/javascript"},
      {"/manifest.json", "{}", "application/json"},
      {"/data.jsonld", "{}", "application/ld+json"},
      {"/icon.svg", "<svg/>", "image/svg+xml"},
      {"/clip.mp4",
       "\0\0\0\x18"
       "ftypmp42"sv,
       "video/mp4"},
      {"/blob.bin", "xyz", "application/octet-stream"},
      {"/LICENSE", "MIT", "application/octet-stream"},
      {"/dir.v2/README", "x", "application/octet-stream"},  // the dot of a folder is no extension
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, c.bytes), c.type) << c.path;
}

class AssetIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto path : {"/dashboard.html", "/index.html", "/index.txt", "/signin.html", "/signin/oauth.html"}) {
      plain_.emplace_back(std::string("content of ") + path);
      packed_.push_back(brotli(plain_.back()));
    }
    const char* paths[] = {"/dashboard.html", "/index.html", "/index.txt", "/signin.html",
                           "/signin/oauth.html"};
    // Entries are built once both vectors have stopped growing, so no string moves afterwards.
    // `paths` must keep the order of the loop above, as the index alone pairs them.
    for (std::size_t i = 0; i < plain_.size(); ++i)
      entries_.push_back({paths[i], "text/html", packed_[i], plain_[i].size()});
  }
  std::vector<std::string> plain_, packed_;
  std::vector<AssetEntry> entries_;
};

TEST_F(AssetIndexTest, ResolvesRequestPathsWithFallbacks) {
  AssetIndex index(entries_);
  struct Case {
    std::string_view request, served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/signin", "/signin.html"},
      {"/signin/", "/signin.html"},
      {"/signin/oauth?code=1#x", "/signin/oauth.html"},
      {"/dashboard.txt?rsc=1", "/index.html"},  // no such payload: the index page
      {"/index.txt?_rsc=abc", "/index.txt"},
      {"/dashboard/products/42", "/index.html"},
  };
  for (const auto& c : cases) {
    const AssetEntry* e = index.resolve(c.request);
    ASSERT_NE(e, nullptr) << c.request;
    EXPECT_EQ(e->path, c.served) << c.request;
  }
  EXPECT_EQ(AssetIndex::load(*index.resolve("/signin")), "content of /signin.html");
}

TEST_F(AssetIndexTest, NothingWithoutAnIndexPage) {
  // Position 1 follows the order in SetUp.
  entries_.erase(entries_.begin() + 1);  // "/index.html"
  AssetIndex index(entries_);
  EXPECT_EQ(index.resolve("/nowhere"), nullptr);
  EXPECT_NE(index.resolve("/signin"), nullptr);
}

TEST_F(AssetIndexTest, CorruptContentThrows) {
  AssetEntry broken{"/x.html", "text/html", "not brotli at all", 40};
  EXPECT_THROW(AssetIndex::load(broken), std::runtime_error);
  AssetEntry wrong_size = entries_[0];
  // The stream itself is intact here: it unpacks to 26 bytes while the entry claims 27.
  wrong_size.size += 1;
  EXPECT_THROW(AssetIndex::load(wrong_size), std::runtime_error);
}

}  // namespace
}  // namespace brenvik::shell
