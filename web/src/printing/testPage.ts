// The page that proves a printer and its paper width: the dashes and the centred line must reach both
// edges, the accented line checks the font, the QR code and the barcode check the graphic blocks.

import { sendPrintDocument } from "./printSend";
import type { PrinterPref } from "./printerPrefs";

export const TEST_PAGE_QR_DATA = "https://brenvik.app";

export function testPageDocument(printer: PrinterPref) {
  return {
    paperMm: printer.paperMm,
    blocks: [
      { type: "text", text: "Brenvik test print", align: "center", bold: true, size: "large" },
      { type: "text", text: printer.label, align: "center", size: "small" },
      { type: "divider" },
      { type: "row", left: "Paper", right: `${printer.paperMm}mm` },
      { type: "row", left: "Currency", right: "₦ 1,234.50" },
      { type: "text", text: "Café Crème Brûlée — àéîõü", size: "small" },
      { type: "divider" },
      {
        type: "text",
        text: "If this line and the dashes above reach both edges, the paper width is right.",
        align: "center",
        size: "small",
      },
      { type: "space", dots: 12 },
      { type: "qr", data: TEST_PAGE_QR_DATA },
      { type: "space", dots: 12 },
      { type: "barcode", data: "BRENVIK-TEST" },
    ],
  };
}

/** Prints the test page on `printer`; throws a PrintFailure. */
export function testPrint(printer: PrinterPref): Promise<void> {
  return sendPrintDocument(printer, testPageDocument(printer));
}
