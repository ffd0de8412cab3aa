import { afterEach, describe, expect, it, vi } from "vitest";
import { configureDesktopPrinting } from "../../src/printing/desktopPrinting";
import { PrintFailure } from "../../src/printing/printFailure";
import { PrintHost } from "../../src/printing/printHost";
import type { PrinterPref } from "../../src/printing/printerPrefs";
import { ReceiptPrintPorts } from "../../src/printing/receiptPrintPorts";
import { ReceiptPrinting } from "../../src/printing/receiptPrintSend";
import { testPageDocument } from "../../src/printing/testPage";
import { fakeHost } from "./fakes";

const NET: PrinterPref = { target: { kind: "network", address: "127.0.0.9:9100" }, label: "127.0.0.9", paperMm: 80 };

afterEach(() => {
  PrintHost.configure(null);
  ReceiptPrintPorts.reset();
});

// Unwired, receipt printing answers "not on this device" whatever the till has: the dashboard's one
// call must give it the host, the failure texts and the real test page.
describe("the desktop's receipt printing once the dashboard wired it", () => {
  it("prints the real test page through the native host", async () => {
    const host = fakeHost();
    PrintHost.configure(host);
    configureDesktopPrinting();
    await ReceiptPrinting.testPrint(NET);
    const [target, doc] = vi.mocked(host.print).mock.calls[0]!;
    expect(target).toEqual(NET.target);
    expect(JSON.parse(doc)).toEqual(JSON.parse(JSON.stringify(testPageDocument(NET))));
  });

  it("reports a native failure as the printers' failure type, with its code", async () => {
    PrintHost.configure(fakeHost({ print: async () => Promise.reject({ code: "paper_out", message: "out" }) }));
    configureDesktopPrinting();
    const error = await ReceiptPrinting.testPrint(NET).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(PrintFailure);
    expect((error as PrintFailure).code).toBe("paper_out");
  });
});
