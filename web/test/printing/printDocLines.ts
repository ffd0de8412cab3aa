// Print documents written one block a line, so that golden tables read like the paper.
import type { PrintBlock, PrintDoc } from "../../src/printing/documentPrintBlocks";

function style(b: { align?: string; bold?: boolean; size?: string; strike?: boolean }): string {
  const s = [b.align, b.bold ? "bold" : undefined, b.size, b.strike ? "strike" : undefined].filter(Boolean).join(" ");
  return s ? ` (${s})` : "";
}

export function blockLine(b: PrintBlock): string {
  switch (b.type) {
    case "text":
      return `text${style(b)}: ${b.text}`;
    case "row":
      return `row${style(b)}: ${b.left} | ${b.right}`;
    case "divider":
      return "---";
    case "space":
      return `space ${b.dots}`;
    case "qr":
      return `qr ${b.data}`;
    case "barcode":
      return `barcode ${b.data}` + (b.heightDots !== undefined || b.showValue !== undefined ? " (with options)" : "");
    case "image":
      return `image ${b.widthPct}% ${b.base64.length}b64`;
  }
}

export const docLines = (doc: PrintDoc): string[] => doc.blocks.map(blockLine);
