// Hands a print document to this device's printer: every document of the receipt printer goes out here.

import { PrintFailure } from "./printFailure";
import { PrintHost } from "./printHost";
import type { PrinterPref } from "./printerPrefs";

/** Sends `doc` (a print document object) to `printer`; throws a PrintFailure. */
export async function sendPrintDocument(printer: PrinterPref, doc: unknown): Promise<void> {
  const host = PrintHost.get();
  if (!host) throw PrintFailure.notOnThisDevice();
  if (!host.kinds.includes(printer.target.kind)) throw PrintFailure.kindNotDriven();
  try {
    await host.print(printer.target, JSON.stringify(doc));
  } catch (error) {
    throw PrintFailure.from(error);
  }
}
