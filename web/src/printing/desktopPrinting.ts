// The desktop's receipt printing, wired once when the dashboard loads: the native print host, and the
// receipt documents' ports to it, to the saved printer, the failure texts and the test page.
import { savedPrinter } from "./legacyPrinter";
import { PrintFailure } from "./printFailure";
import { PrintHost, configureDesktopPrintHost } from "./printHost";
import { ReceiptPrintPorts } from "./receiptPrintPorts";
import { testPageDocument } from "./testPage";
import type { PrintDoc } from "./documentPrintBlocks";

export function configureDesktopPrinting(): void {
  configureDesktopPrintHost();
  ReceiptPrintPorts.configure({
    host: PrintHost.get,
    savedPrinter,
    failure: PrintFailure,
    testPage: (printer) => testPageDocument(printer) as PrintDoc,
  });
}
