// The pages' label preview against the printer: for every built-in design on every printer that
// takes it, the preview's layout (the cases its tests write, web-label-previews.json) drawn with the
// renderer's own pen must be the printed label dot for dot: the same width, the same lines at the
// same places, the same bars, the content ending on the same row and landing on the same spot. And
// the faces' numbers the preview measures with are the renderer's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "brenvik/print_core/print_doc.h"
#include "brenvik/print_core/render.h"
#include "brenvik/print_core/text.h"
#include "font_metrics.h"
#include "test_support.h"

namespace brenvik::print {
namespace {

using namespace testing;
using nlohmann::json;

std::int32_t num(const json& j, const char* key) { return j.at(key).get<std::int32_t>(); }

// The preview's content drawn as the renderer draws: text with draw_text, bars and rules with fill_rect.
Canvas draw_preview(const json& layout) {
  Canvas content(static_cast<std::uint32_t>(num(layout, "widthDots")));
  for (const json& op : layout.at("ops")) {
    if (op.at("kind") == "text")
      draw_text(content, op.at("text").get<std::string>(), op.at("px").get<float>(), op.at("bold").get<bool>(),
                num(op, "x"), num(op, "y"));
    else
      content.fill_rect(num(op, "x"), num(op, "y"), num(op, "w"), num(op, "h"));
  }
  content.trim_bottom();
  return content;
}

// The content put where the preview says it lands, on a label of the preview's size.
Canvas place(const Canvas& content, const json& layout) {
  Canvas label(static_cast<std::uint32_t>(num(layout, "paperDots")));
  label.ensure_height(static_cast<std::uint32_t>(num(layout, "heightDots")));
  const std::uint32_t dx = static_cast<std::uint32_t>(num(layout, "dx"));
  const std::uint32_t dy = static_cast<std::uint32_t>(num(layout, "dy"));
  for (std::uint32_t y = 0; y < content.height() && dy + y < label.height(); ++y)
    for (std::uint32_t x = 0; x < content.width(); ++x)
      if (content.pixel(x, y)) label.set_pixel(static_cast<std::int32_t>(dx + x), static_cast<std::int32_t>(dy + y));
  return label;
}

TEST(WebLabelPreview, EveryDesignOnEveryPrinterIsThePrintedLabelDotForDot) {
  const json cases = json::parse(read_text_file(fixture_path("web-label-previews.json")));
  ASSERT_EQ(cases.size(), 21u);
  for (const json& c : cases) {
    const std::string name = c.at("name");
    SCOPED_TRACE(name);
    const json& layout = c.at("layout");
    const auto doc = read_print_doc(c.at("doc").dump());
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    EXPECT_EQ(drawing_width(doc.value()).value(), static_cast<std::uint32_t>(num(layout, "widthDots")));
    const auto printed = render_blocks(doc.value());
    ASSERT_TRUE(printed.ok());
    ASSERT_EQ(printed.value().width(), static_cast<std::uint32_t>(num(layout, "paperDots")));
    ASSERT_EQ(printed.value().height(), static_cast<std::uint32_t>(num(layout, "heightDots")));

    const Canvas content = draw_preview(layout);
    EXPECT_EQ(content.height(), static_cast<std::uint32_t>(num(layout, "contentRows"))) << "where the content ends";
    const Canvas shown = place(content, layout);
    std::string file = name;
    for (char& ch : file)
      if (ch == ' ' || ch == ':') ch = '-';
    save_canvas_png(printed.value(), "label-printed-" + file + ".png");
    if (shown.data() != printed.value().data()) {
      ADD_FAILURE() << "the preview differs from the printed label: see "
                    << save_canvas_png(shown, "label-preview-" + file + ".png").string();
    }
  }
}

// The same hand-measured table as the preview's tests: a bold 23 px name that fits the 58mm label on
// an 80mm head (456 dots of text) but not 58mm paper (376).
TEST(WebLabelPreview, ALongNameWrapsOnTheHeadsWidth) {
  EXPECT_EQ(text_width("Golden Penny Semovita Wheat Meal", 23.0f, true), 404u);
  EXPECT_EQ(wrap_text("Golden Penny Semovita Wheat Meal", 23.0f, true, 376),
            (std::vector<std::string>{"Golden Penny Semovita Wheat", "Meal"}));
  EXPECT_EQ(wrap_text("Golden Penny Semovita Wheat Meal", 23.0f, true, 456),
            (std::vector<std::string>{"Golden Penny Semovita Wheat Meal"}));
}

TEST(WebLabelPreview, TheFacesNumbersThePreviewMeasuresWithAreTheRenderers) {
  const json kept = json::parse(read_text_file(std::string(WEB_SRC_DIR) + "/printing/printFontMetrics.json"));
  EXPECT_TRUE(kept == font_metrics_json())
      << "regenerate: build/packages/print-core/print_font_metrics > web/src/printing/printFontMetrics.json";
}

}  // namespace
}  // namespace brenvik::print
