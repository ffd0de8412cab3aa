import { afterEach, describe, expect, it, vi } from "vitest";
import { PrintFailure } from "../../src/printing/printFailure";
import { PrintHost } from "../../src/printing/printHost";
import type { PrinterPref } from "../../src/printing/printerPrefs";
import { testPageDocument, testPrint } from "../../src/printing/testPage";
import { fakeHost } from "./fakes";

const NET: PrinterPref = { target: { kind: "network", address: "127.0.0.9:9100" }, label: "127.0.0.9", paperMm: 58 };
const BLE: PrinterPref = { target: { kind: "ble", id: "AA:BB" }, label: "Bluetooth printer", paperMm: 80 };

afterEach(() => PrintHost.configure(null));

describe("sending the test page", () => {
  it("hands the host the target and the document as JSON text", async () => {
    const host = fakeHost();
    PrintHost.configure(host);
    await testPrint(NET);
    expect(host.print).toHaveBeenCalledTimes(1);
    const [target, doc] = vi.mocked(host.print).mock.calls[0]!;
    expect(target).toEqual(NET.target);
    expect(typeof doc).toBe("string");
    const parsed = JSON.parse(doc);
    expect(parsed).toEqual(testPageDocument(NET));
    expect(parsed).not.toHaveProperty("cut");
    expect(parsed.paperMm).toBe(58);
    expect(parsed.blocks.map((b: { type: string }) => b.type)).toEqual(["text", "text", "divider", "row", "row", "text", "divider", "text", "space", "qr", "space", "barcode"]);
    expect(parsed.blocks[1]).toEqual({ type: "text", text: "127.0.0.9", align: "center", size: "small" });
    expect(parsed.blocks[3]).toEqual({ type: "row", left: "Paper", right: "58mm" });
    expect(parsed.blocks[11]).toEqual({ type: "barcode", data: "BRENVIK-TEST" });
  });

  it.each([
    ["no host", null, NET, "not_supported", "Receipt printers work in the Brenvik desktop and mobile apps, not in the browser."],
    ["a host that cannot drive Bluetooth", fakeHost({ kinds: ["network", "usb"] }), BLE, "not_supported", "This device can't use that printer. Use a network (Wi-Fi or Ethernet) receipt printer instead."],
    ["a printer out of paper", fakeHost({ print: async () => Promise.reject({ code: "paper_out", message: "The printer is out of paper." }) }), NET, "paper_out", "The printer is out of paper."],
    ["a broken bridge", fakeHost({ print: async () => Promise.reject(new Error("no such command")) }), NET, "internal", "Something went wrong while printing. Try again."],
  ])("fails as a PrintFailure with %s", async (_l, host, printer, code, message) => {
    PrintHost.configure(host);
    const error = await testPrint(printer).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(PrintFailure);
    expect([(error as PrintFailure).code, (error as PrintFailure).message]).toEqual([code, message]);
    if (host && code === "not_supported") expect(host.print).not.toHaveBeenCalled();
  });
});
