// Label runs on this till's receipt printer: each document fitted to the printer (a narrower roll is
// placed on the wider head, a wider one refused before anything is sent, the sticker offset added) and
// sent through the print host one at a time, the run's first document feeding to a label's start and
// its last feeding the strip out. Page thread; no state of its own.
import { PrintFailure } from "../printing/printFailure";
import { PrintHost, type PrintHostOps } from "../printing/printHost";
import { PrinterPrefs, type PrinterPref } from "../printing/printerPrefs";
import type { LabelContext, LabelDesign, LabelItem } from "./labelDesign";
import { LabelDoc, type LabelDocument } from "./labelDoc";

export interface RunFlags {
  lead: boolean;
  tail: boolean;
}

export interface LabelRunEntry {
  item: LabelItem;
  copies: number;
}

export interface LabelRun {
  template: LabelDesign;
  ctx: LabelContext;
  items: LabelRunEntry[];
}

export function paperTooWide(designMm: number, printerMm: number): PrintFailure {
  return new PrintFailure(
    "paper_too_wide",
    `This label is for an ${designMm}mm roll, but the printer takes ${printerMm}mm. Pick ${printerMm}mm in the label size.`,
  );
}

/** The document as `printer` is sent it; throws the paper-too-wide failure. */
export function fitToPrinter(doc: LabelDocument, printer: PrinterPref, flags: RunFlags): LabelDocument {
  if (doc.paperMm > printer.paperMm) throw paperTooWide(doc.paperMm, printer.paperMm);
  const label = { ...doc.label };
  let paperMm = doc.paperMm;
  if (doc.paperMm < printer.paperMm) {
    paperMm = printer.paperMm;
    label.widthMm = doc.paperMm;
  }
  const offset = PrinterPrefs.labelOffset(printer.labelOffsetMm);
  if (offset !== undefined) label.offsetMm = offset;
  label.lead = flags.lead;
  label.tail = flags.tail;
  return { ...doc, paperMm, label };
}

/** Sends one label document; throws a PrintFailure. Unlike receipts, the host's kinds are not checked. */
export async function sendLabelDocument(printer: PrinterPref, doc: LabelDocument, flags: RunFlags, host: PrintHostOps | null = PrintHost.get()): Promise<void> {
  if (!host) throw PrintFailure.notOnThisDevice();
  const fitted = fitToPrinter(doc, printer, flags);
  try {
    await host.print(printer.target, JSON.stringify(fitted));
  } catch (error) {
    throw PrintFailure.from(error);
  }
}

function savedPrinter(): PrinterPref {
  const printer = PrinterPrefs.get();
  if (!printer) throw PrintFailure.noPrinter();
  return printer;
}

export const LabelPrinting = {
  /** One document per entry, in order; the first failure stops the run, earlier labels stay printed. */
  async print(run: LabelRun): Promise<void> {
    const printer = savedPrinter();
    const last = run.items.length - 1;
    for (const [i, entry] of run.items.entries()) {
      const doc = LabelDoc.build(run.template, entry.item, entry.copies, run.ctx);
      await sendLabelDocument(printer, doc, { lead: i === 0, tail: i === last });
    }
  },

  async testPrint(design: LabelDesign, ctx: LabelContext): Promise<void> {
    await sendLabelDocument(savedPrinter(), LabelDoc.test(design, ctx), { lead: true, tail: true });
  },
};
