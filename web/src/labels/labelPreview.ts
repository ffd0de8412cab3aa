// The design as the screen previews it: the document this till's printer would be sent (fitted to
// its roll, as a run sends it), laid out dot for dot as the printer's renderer lays it out. A 58 mm
// design on an 80 mm printer is drawn on the label's own 464 dots, not the 384 of a 58 mm head, so
// the preview wraps and sizes bars as that printer will. Without a printer, or with one too narrow
// for the design (the run refuses it), the design is shown as a printer of its own roll prints it.
// The screen scales dots to pixels. Pure.
import type { PrinterPref } from "../printing/printerPrefs";
import type { LabelContext, LabelDesign, LabelItem } from "./labelDesign";
import { LabelDoc, type LabelDocument } from "./labelDoc";
import { layOutLabel, type LabelLayout } from "./labelLayout";
import { fitToPrinter } from "./labelPrinting";

export const PREVIEW_PX_PER_DOT = 0.75;
export const PREVIEW_SAMPLE: Readonly<LabelItem> = Object.freeze({ name: "Sample product", variant: "Large", price: 1250, barcode: "6154000110223" });

export interface LabelPreviewModel extends LabelLayout {
  caption: string;
}

/** The document a run would send `printer` for this design; the design's own when there is no printer or it is refused. */
export function previewDocument(doc: LabelDocument, printer: PrinterPref | null): LabelDocument {
  if (!printer || doc.paperMm > printer.paperMm) return doc;
  return fitToPrinter(doc, printer, { lead: true, tail: true });
}

/** The design with the first queued item, else the sample, on this till's printer. */
export function labelPreview(design: LabelDesign, item: LabelItem | null, ctx: LabelContext, printer: PrinterPref | null = null): LabelPreviewModel {
  const doc = LabelDoc.build(design, item ?? PREVIEW_SAMPLE, 1, ctx);
  return { ...layOutLabel(previewDocument(doc, printer)), caption: `${design.paperMm}mm × ${doc.label.heightMm}mm` };
}
