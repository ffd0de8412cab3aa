// The block renderer: a print document drawn onto one 1-bit canvas.
//
// Blocks go one below the other from row 0 at a running cursor; white rows at the bottom are cut
// off; a label's content is centred on a canvas of exactly the label's size. A block that cannot be
// drawn (bad picture, QR data too long, bar-code data Code 128 set B cannot carry) is skipped or
// printed as its caption, never reported. Runs on the caller's thread; the canvas is the caller's.
#pragma once

#include "brenvik/print_core/canvas.h"
#include "brenvik/print_core/print_doc.h"
#include "brenvik/print_core/result.h"

namespace brenvik::print {

// Fails only for a paper width other than 58 or 80 mm.
Result<Canvas> render_blocks(const PrintDoc& doc);

// The width in dots the blocks are laid out on: the paper's (384 or 576), narrowed to a label's
// `widthMm` × 8. A label's canvas keeps the paper's width; this is its content's. The pages'
// label preview lays a label out on the same width (web/src/printing/printWidth.ts).
Result<std::uint32_t> drawing_width(const PrintDoc& doc);

}  // namespace brenvik::print
