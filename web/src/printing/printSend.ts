// Hands a print document to this device's printer: every document of the receipt printer (test page,
// receipts, invoices, day summaries) goes out here, one native call each, nothing queued.

import type { PrintFailurePort, PrintHostPort } from "./receiptPrintPorts";
import { PrintFailure } from "./printFailure";
import { PrintHost } from "./printHost";
import type { PrinterPref } from "./printerPrefs";

/** The host to print through and the failure type to report in; the printing module's own by default. */
export interface PrintRoute {
  host: PrintHostPort | null;
  failure: Pick<PrintFailurePort, "from" | "notOnThisDevice" | "kindNotDriven">;
}

const nativeRoute = (): PrintRoute => ({ host: PrintHost.get(), failure: PrintFailure });

/** Sends `doc` (a print document object) to `printer`; throws a print failure. */
export async function sendPrintDocument(printer: PrinterPref, doc: unknown, route: PrintRoute = nativeRoute()): Promise<void> {
  const { host, failure } = route;
  if (!host) throw failure.notOnThisDevice();
  // Refused before anything reaches the native side.
  if (!host.kinds.includes(printer.target.kind)) throw failure.kindNotDriven();
  try {
    // The native command takes the document as JSON text, not as an object.
    await host.print(printer.target, JSON.stringify(doc));
  } catch (error) {
    throw failure.from(error);
  }
}
