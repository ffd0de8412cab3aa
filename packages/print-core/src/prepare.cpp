/*
 * Takes a print document from JSON text to printer bytes: read it, look up the paper width, check
 * the label, render the blocks, then encode a label or a receipt. The first stage that fails
 * returns its error and ends the run. The document's cut setting is used for receipts only.
 */
#include <string>

#include "brenvik/print_core/escpos.h"
#include "brenvik/print_core/render.h"

namespace brenvik::print {

std::optional<PrinterError> check_label(const Label& label, std::uint32_t paper_width) {
  // Widths count 8 dots a millimetre: on 576-dot paper 72 mm just fits, and 73 mm (584 dots) is
  // refused.
  const bool ok = label.height_mm >= 10 && label.height_mm <= 150 && label.copies >= 1 && label.copies <= 500 &&
                  (!label.width_mm || (*label.width_mm >= 20 && *label.width_mm * 8u <= paper_width)) &&
                  (!label.offset_mm || *label.offset_mm <= 60);
  if (ok) return std::nullopt;
  // U+00D7 MULTIPLICATION SIGN between height and copies.
  return invalid_document_error("label " + std::to_string(label.height_mm) + "mm \u00d7 " +
                                std::to_string(label.copies) + " copies");
}

Result<Bytes> prepare_print_document_blocking(std::string_view doc_json) {
  auto doc = read_print_doc(doc_json);
  if (!doc.ok()) return doc.error();
  auto paper = paper_width_dots(doc.value().paper_mm);
  if (!paper.ok()) return paper.error();
  if (doc.value().label) {
    if (auto bad = check_label(*doc.value().label, paper.value())) return *bad;
  }
  auto canvas = render_blocks(doc.value());
  if (!canvas.ok()) return canvas.error();
  if (doc.value().label) return label_stream(canvas.value(), *doc.value().label);
  return receipt_stream(canvas.value(), doc.value().cut);
}

}  // namespace brenvik::print
