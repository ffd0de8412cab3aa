// The design as the screen previews it, in printer dots: the head's width, the label's height, each
// block's text height and the barcode's module width as the printer would choose them. The screen
// scales dots to pixels. Pure.
import type { PrintBlock, PrintSize } from "../printing/documentPrintBlocks";
import { code128bModules, code128bWidths } from "./code128";
import type { LabelContext, LabelDesign, LabelItem } from "./labelDesign";
import { LabelDoc } from "./labelDoc";

export const PREVIEW_PX_PER_DOT = 0.75;
export const DOTS_PER_MM = 8;
export const PREVIEW_MARGIN_DOTS = 4;
export const PREVIEW_LINE_HEIGHT = 1.32;
export const PREVIEW_TEXT_DOTS: Record<PrintSize, number> = { small: 19, normal: 23, large: 32, huge: 46 };
export const PREVIEW_SAMPLE: Readonly<LabelItem> = Object.freeze({ name: "Sample product", variant: "Large", price: 1250, barcode: "6154000110223" });

export type PreviewBlock =
  | { kind: "text"; text: string; dots: number; bold: boolean; align: "left" | "center" | "right"; strike: boolean }
  | { kind: "space"; dots: number }
  | { kind: "divider" }
  /** `module` 0: no bars fit, only the digits show. */
  | { kind: "barcode"; data: string; module: number; heightDots: number; widths: number[]; showValue: boolean };

export interface LabelPreviewModel {
  widthDots: number;
  heightDots: number;
  caption: string;
  blocks: PreviewBlock[];
}

/** The widest of 3, 2 and 1 dots at which the bars fit between the margins; 0 when none does. */
export function previewModuleDots(chars: number, headDots: number): number {
  const room = headDots - 2 * PREVIEW_MARGIN_DOTS;
  return [3, 2, 1].find((m) => m * code128bModules(chars) <= room) ?? 0;
}

function previewBlock(b: PrintBlock, headDots: number): PreviewBlock | null {
  switch (b.type) {
    case "text":
      return { kind: "text", text: b.text, dots: PREVIEW_TEXT_DOTS[b.size ?? "normal"], bold: b.bold === true, align: b.align ?? "left", strike: b.strike === true };
    case "space":
      return { kind: "space", dots: b.dots };
    case "divider":
      return { kind: "divider" };
    case "barcode": {
      const widths = code128bWidths(b.data);
      const module = widths ? previewModuleDots(b.data.length, headDots) : 0;
      return { kind: "barcode", data: b.data, module, heightDots: b.heightDots ?? 64, widths: widths ?? [], showValue: b.showValue !== false };
    }
    default:
      return null;
  }
}

/** The design with the first queued item, else the sample. */
export function labelPreview(design: LabelDesign, item: LabelItem | null, ctx: LabelContext): LabelPreviewModel {
  const doc = LabelDoc.build(design, item ?? PREVIEW_SAMPLE, 1, ctx);
  const widthDots = design.paperMm === 80 ? 576 : 384;
  return {
    widthDots,
    heightDots: doc.label.heightMm * DOTS_PER_MM,
    caption: `${design.paperMm}mm × ${doc.label.heightMm}mm`,
    blocks: doc.blocks.map((b) => previewBlock(b, widthDots)).filter((b): b is PreviewBlock => b !== null),
  };
}
