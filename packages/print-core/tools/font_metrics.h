// The built-in faces' measurements that the pages' label preview needs to lay text out exactly as
// the renderer does, as JSON: per face the characters it maps, each one's advance width in font
// units, and, per text size, the lowest row each one inks below the top of its line (null: none).
// The preview measures and wraps with the advances and finds where a label's content ends with the
// ink rows; the file it reads (web/src/printing/printFontMetrics.json) is this output, and a test
// keeps the two equal.
#pragma once

#include <nlohmann/json.hpp>

namespace brenvik::print {

nlohmann::json font_metrics_json();

}  // namespace brenvik::print
