import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useShopStore } from "../../src/identity/shopStore";
import { setBridgeForTests } from "../../src/native/bridge";
import type { PrintDoc } from "../../src/printing/documentPrintBlocks";
import { ReceiptPrint } from "../../src/printing/receiptPrintTill";
import { configureDesktopPrinting } from "../../src/printing/desktopPrinting";
import { PrintFailure } from "../../src/printing/printFailure";
import { PrintHost } from "../../src/printing/printHost";
import type { PrinterPref } from "../../src/printing/printerPrefs";
import { ReceiptPrintPorts } from "../../src/printing/receiptPrintPorts";
import { ReceiptPrinting } from "../../src/printing/receiptPrintSend";
import { testPageDocument } from "../../src/printing/testPage";
import { fakeHost } from "./fakes";
import { sampleReceipt } from "./printFixtures";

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

// The logo's road on the desktop: the variant and width for the paper, the media cache asked with the
// shop-logo descriptor and its CDN address, and the native loader given the cached copy if there is one.
describe("the shop logo on a receipt printed from the desktop", () => {
  const BASE = "https://cdn.test";
  let invoked: Array<[string, unknown]>;
  let answers: Record<string, (args: unknown) => unknown>;

  beforeEach(() => {
    invoked = [];
    answers = {};
    setBridgeForTests({
      label: "main",
      config: { mediaBase: BASE },
      invoke: async (cmd, args) => {
        invoked.push([cmd, args]);
        const answer = answers[cmd];
        if (!answer) throw new Error(`unexpected ${cmd}`);
        return answer(args);
      },
      listen: async () => () => {},
      emit: async () => null,
      emitTo: async () => null,
    });
    useShopStore.setState({ shop: { id: "s1", logo_key: "shops/s1/logo" } });
  });
  afterEach(() => {
    setBridgeForTests(null);
    useShopStore.setState({ shop: null });
  });

  async function printOn(paperMm: 58 | 80) {
    const host = fakeHost();
    PrintHost.configure(host);
    configureDesktopPrinting();
    await ReceiptPrint.print(sampleReceipt(), { ...NET, paperMm });
    return JSON.parse(vi.mocked(host.print).mock.calls[0]![1]) as PrintDoc;
  }

  it.each([
    [58, "thumb", 40],
    [80, "small", 30],
  ] as const)("on %i mm paper: the %s variant from the cache at %i %% of the width", async (paperMm, variant, widthPct) => {
    answers.resolve_media = () => ({ localPath: `brenvik-media://localhost/logo-${variant}.webp`, remoteUrl: null, status: "hit" });
    answers.printer_load_image = () => "TE9HTw==";
    const doc = await printOn(paperMm);
    expect(invoked).toEqual([
      ["resolve_media", { req: { normalizedPath: "shops/s1/logo", variant, mediaType: "image", remoteUrl: `${BASE}/shops/s1/logo/${variant}.webp` } }],
      ["printer_load_image", { url: `brenvik-media://localhost/logo-${variant}.webp` }],
    ]);
    expect(doc.blocks[0]).toEqual({ type: "image", base64: "TE9HTw==", widthPct });
  });

  const miss = (): unknown => ({ localPath: null, remoteUrl: null, status: "miss" });
  it.each<[string, () => unknown, () => unknown, boolean]>([
    ["not cached yet: the CDN address", miss, () => "TE9HTw==", true],
    ["the cache fails: the CDN address", () => Promise.reject(new Error("cache down")), () => "TE9HTw==", true],
    ["the loader finds no picture: printed without it", miss, () => null, false],
  ])("%s", async (_case, resolve, load, image) => {
    answers.resolve_media = resolve;
    answers.printer_load_image = load;
    const doc = await printOn(80);
    expect(invoked.at(-1)).toEqual(["printer_load_image", { url: `${BASE}/shops/s1/logo/small.webp` }]);
    expect(doc.blocks[0]!.type === "image").toBe(image);
    expect(doc.blocks.some((b) => b.type === "text" && b.text === "Brenvik Store")).toBe(true);
  });
});
