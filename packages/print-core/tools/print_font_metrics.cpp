// Writes the built-in faces' measurements for the pages' label preview (font_metrics.h) to standard
// output:  print_font_metrics > web/src/printing/printFontMetrics.json
#include <iostream>

#include "font_metrics.h"

int main() {
  std::cout << brenvik::print::font_metrics_json().dump() << "\n";
  return 0;
}
