// ESC/POS job assembly: the one preparation step of every print job, from the document's JSON text
// to the complete byte stream of a receipt or a run of labels. The byte format is described in
// FORMAT.md beside this package.
//
// Synchronous and possibly slow (large pictures): call it on a blocking worker thread. Each call
// owns its document, canvas and output; calls may run concurrently. The result is the whole stream
// or an `invalid_document` error, never a part of a stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "brenvik/print_core/canvas.h"
#include "brenvik/print_core/print_doc.h"
#include "brenvik/print_core/result.h"

namespace brenvik::print {

using Bytes = std::vector<std::uint8_t>;

Result<Bytes> prepare_print_document_blocking(std::string_view doc_json);

// A label's values are within range for this paper width (dots), else the "label {}mm × {} copies"
// error.
std::optional<PrinterError> check_label(const Label& label, std::uint32_t paper_width);

// Lead and tail feeds in dots that put a label run in phase with the label stock.
struct LabelFeeds {
  std::uint32_t lead;
  std::uint32_t tail;
};
LabelFeeds label_feeds(std::uint32_t label_height, std::optional<std::uint16_t> offset_mm);

// ESC J commands feeding `dots` in total (nothing for 0).
void escpos_feed(Bytes& out, std::uint32_t dots);
// The canvas as GS v 0 bands of at most 64 rows (nothing for an empty canvas).
void escpos_raster(Bytes& out, const Canvas& canvas);

// The two streams, from a rendered canvas.
Bytes receipt_stream(const Canvas& canvas, bool cut);
Bytes label_stream(const Canvas& canvas, const Label& label);

}  // namespace brenvik::print
