// The one rule for how wide, in printer dots, a document is laid out: the paper's head width (8 dots
// a millimetre over 48 or 72 mm printable), narrowed to a label's own width. The native renderer
// lays blocks out on exactly this width (print-core `drawing_width`); whatever shows a document as
// it will print must use it too. Pure.
import type { PaperMm } from "./documentPrintBlocks";

export const DOTS_PER_MM = 8;

/** The printer's full head width for the roll: 384 dots on 58 mm paper, 576 on 80 mm. */
export const paperWidthDots = (paperMm: PaperMm): number => (paperMm === 58 ? 384 : 576);

/** The width the blocks are laid out on: a label with `widthMm` narrows the head to `widthMm` × 8 dots. */
export function drawingWidthDots(paperMm: PaperMm, widthMm?: number): number {
  const paper = paperWidthDots(paperMm);
  return widthMm === undefined ? paper : Math.min(paper, widthMm * DOTS_PER_MM);
}
