/*
 * Checks the two rewrites of receipt HTML: one renames meta and link tags so that they have no
 * effect, the other replaces picture URLs with inline data. Both take the document as text and
 * return it with everything else unchanged. Pictures come through a loader callback that returns
 * base64 or nothing, here backed by a map.
 */
#include "brenvik/printer_commands/receipt_html.h"

#include <gtest/gtest.h>

#include <map>

namespace brenvik::printer_commands {
namespace {

// "inert-" goes in right after the "<" and the rest of the tag keeps its spelling. The name must
// end at white space, "/" or ">", so <metadata> and an unfinished "<meta" stay as they are.
TEST(ReceiptHtml, MetaAndLinkTagsOfEverySpellingAreMadeInert) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(<META HTTP-EQUIV=Refresh CONTENT="0;url=http://x">)",
       R"(<inert-META HTTP-EQUIV=Refresh CONTENT="0;url=http://x">)"},
      {"<meta/http-equiv=refresh content=0;url=x>", "<inert-meta/http-equiv=refresh content=0;url=x>"},
      {"<Link\nrel=prefetch href=x><link\rrel=prerender>",
       "<inert-Link\nrel=prefetch href=x><inert-link\rrel=prerender>"},
      {"<meta\tcharset=utf-8><link>", "<inert-meta\tcharset=utf-8><inert-link>"},
      // Not those elements: left alone.
      {"<metadata><linkage>< meta>&lt;meta x&gt;<p>meta link</p><meta",
       "<metadata><linkage>< meta>&lt;meta x&gt;<p>meta link</p><meta"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(neutralise_receipt_html(in), out) << in;
}

// The type is taken from the first bytes of the data and not from the name: p.png holds a GIF and
// becomes image/gif. Only the first real src of a tag is replaced, and the new value is put in
// double quotes whatever the old one had.
TEST(ReceiptHtml, OwnPicturesAreInlinedByTheirTypeAndTheRestLeftToThePolicy) {
  const std::map<std::string, std::string> pictures = {
      {"a.png", "iVBORw0KGgoAAAA"},           // \x89PNG\r\n\x1a\n...
      {"b.jpg", "/9j/4AAQSkZJRgAB"},          // \xff\xd8\xff\xe0...
      {"c.svg", "PHN2ZyB4bWxucz0i"},          // <svg xmlns="
      {"p.png?a=1&b=2", "R0lGODlhAQABAAAA"},  // GIF89a...
      {"notes.txt", "aGVsbG8gd29ybGQ="},      // hello world
  };
  std::map<std::string, int> asked;
  // The loader sees the URL with its entities decoded: "&amp;" in the tag must arrive as "&", or
  // the lookup of p.png would fail.
  PictureLoader load = [&](const std::string& url) -> std::optional<std::string> {
    ++asked[url];
    auto it = pictures.find(url);
    return it == pictures.end() ? std::nullopt : std::optional(it->second);
  };
  const std::pair<std::string, std::string> cases[] = {
      {R"(<img src="a.png">)", R"(<img src="data:image/png;base64,iVBORw0KGgoAAAA">)"},
      {R"(<IMG alt='x > y' SRC='b.jpg'/>)",
       R"(<IMG alt='x > y' SRC="data:image/jpeg;base64,/9j/4AAQSkZJRgAB"/>)"},
      {"<img src=c.svg width=4>", R"(<img src="data:image/svg+xml;base64,PHN2ZyB4bWxucz0i" width=4>)"},
      {R"(<img src = "p.png?a=1&amp;b=2">)", R"(<img src = "data:image/gif;base64,R0lGODlhAQABAAAA">)"},
      {R"(<img data-src="a.png" src="a.png" src="b.jpg">)",
       R"(<img data-src="a.png" src="data:image/png;base64,iVBORw0KGgoAAAA" src="b.jpg">)"},
      // Not a picture type, not to be had, not an img, or a tag left open: as written.
      {R"(<img src="notes.txt"><img src="missing.png"><image src="a.png"><img src="a.png)",
       R"(<img src="notes.txt"><img src="missing.png"><image src="a.png"><img src="a.png)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(inline_receipt_pictures(in, load), out) << in;
  // Each URL is loaded once per document.
  asked.clear();
  // The two tags quote the same URL differently, yet the loader is asked once. The counts were
  // cleared first because the cases above used the same loader.
  inline_receipt_pictures(R"(<img src="a.png"><p>x</p><img src='a.png'>)", load);
  EXPECT_EQ(asked, (std::map<std::string, int>{{"a.png", 1}}));
}

}  // namespace
}  // namespace brenvik::printer_commands
