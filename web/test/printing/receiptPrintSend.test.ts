import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PrintDoc } from "../../src/printing/documentPrintBlocks";
import { DocumentPrintActions, ThermalPrintActions, useThermalPrintStore } from "../../src/printing/receiptPrintActions";
import { ReceiptPrintPorts, type PrinterPreference, type PrinterTarget } from "../../src/printing/receiptPrintPorts";
import { ReceiptPrinting } from "../../src/printing/receiptPrintSend";
import { ReceiptPrint, receiptRecordOf } from "../../src/printing/receiptPrintTill";
import type { ReceiptData } from "../../src/selling/receiptData";
import { useToastStore } from "../../src/ui/toast";
import { sampleReceipt } from "./printFixtures";

const NET58: PrinterPreference = { target: { kind: "network", address: "127.0.0.2:9100" }, label: "127.0.0.2", paperMm: 58 };
const BLE80: PrinterPreference = { target: { kind: "ble", id: "AA:BB" }, label: "Bluetooth printer", paperMm: 80 };

let sent: { target: PrinterTarget; doc: PrintDoc }[];
let nativeError: unknown;
const calls: string[] = [];

function wire(over: Partial<Parameters<typeof ReceiptPrintPorts.configure>[0]> = {}) {
  ReceiptPrintPorts.configure({
    host: () => ({
      kinds: ["network", "usb"],
      print: async (target, doc) => {
        if (nativeError) throw nativeError;
        sent.push({ target, doc: JSON.parse(doc) as PrintDoc });
        return null;
      },
    }),
    savedPrinter: async () => NET58,
    shopSettings: () => ({ receipt_config: '{"show_cashier_name":true}', receipt_footer: "See you soon" }),
    shopLogoKey: () => "shops/1/logo.png",
    logoUrl: (key, variant) => `https://media.test/${key}?v=${variant}`,
    resolveLogo: async (_k, variant) => ({ localPath: `brenvik-media://localhost/logo-${variant}.png` }),
    loadImage: async (url) => {
      calls.push(url);
      return "TE9HTw==";
    },
    ...over,
  });
}

beforeEach(() => {
  sent = [];
  nativeError = undefined;
  calls.length = 0;
  useThermalPrintStore.setState({ printer: null, loading: false, printing: false, error: null });
  useToastStore.setState({ toasts: [] });
  wire();
});
afterEach(() => ReceiptPrintPorts.reset());

const lefts = (doc: PrintDoc) => doc.blocks.map((b) => (b.type === "row" ? b.left : b.type === "text" ? b.text : b.type));

describe("printing a receipt on the till's printer", () => {
  it("sends the receipt for the saved printer's paper with the shop's current flags, footer and cached logo", async () => {
    await ReceiptPrint.print(sampleReceipt({ receipt_footer: "old footer from the record" }));
    expect(sent).toHaveLength(1);
    const { target, doc } = sent[0]!;
    expect(target).toEqual(NET58.target);
    expect(doc.paperMm).toBe(58);
    expect(calls).toEqual(["brenvik-media://localhost/logo-thumb.png"]);
    expect(doc.blocks[0]).toEqual({ type: "image", base64: "TE9HTw==", widthPct: 40 });
    expect(lefts(doc)).toContain("Cashier");
    expect(lefts(doc)).toContain("See you soon");
    expect(lefts(doc)).not.toContain("old footer from the record");
  });

  it.each([
    ["no logo key", { shopLogoKey: () => null }, [], false],
    ["the media cache fails: the remote address", { resolveLogo: () => Promise.reject(new Error("cache down")) }, ["https://media.test/shops/1/logo.png?v=small"], true],
    ["the picture cannot be loaded", { loadImage: (url: string) => (calls.push(url), Promise.reject(new Error("404"))) }, ["brenvik-media://localhost/logo-small.png"], false],
  ] as const)("prints with or without the logo: %s", async (_, over, fetched, image) => {
    wire(over);
    await ReceiptPrint.print(sampleReceipt(), { ...NET58, paperMm: 80 });
    expect(calls).toEqual(fetched);
    expect(sent[0]!.doc.blocks[0]!.type === "image").toBe(image);
  });

  it("reprints a recorded sale with its currency's symbol and its payments only when they add up", async () => {
    const data: ReceiptData = {
      ...sampleReceipt(), currency: "NGN", customer_name: null, customer_email: null, amount_due: 0, shop_address: null, shop_phone: null,
      shop_email: null, sellers_note: null, returns_and_warranty: null, show_returns_and_warranty: false, deposit: 2761.68,
      payments: [{ name: "Cash", amount: 2761.68 }],
    };
    await ReceiptPrint.print(receiptRecordOf(data));
    await ReceiptPrint.print(receiptRecordOf({ ...data, payments: [{ name: "Cash", amount: 100 }] }));
    const rows = sent.map((s) => s.doc.blocks.filter((b) => b.type === "row").map((b) => (b as { left: string; right: string }).left + " " + (b as { right: string }).right));
    expect(rows[0]).toContain("Cash ₦ 2,761.68");
    expect(rows[1]).not.toContain("Cash ₦ 100.00");
    expect(rows[1]).toContain("Amount paid ₦ 2,761.68");
  });

  it("does not fetch the logo when the shop turned it off", async () => {
    wire({ shopSettings: () => ({ receipt_config: { show_logo: false } }) });
    await ReceiptPrint.print(sampleReceipt());
    expect(calls).toEqual([]);
    expect(sent[0]!.doc.blocks[0]).toMatchObject({ type: "text", text: "Brenvik Store" });
  });
});

describe("print failures", () => {
  it("a failed automatic print offers a retry that prints the same receipt again", async () => {
    nativeError = { code: "paper_out", message: "The printer is out of paper." };
    const failures: [string, () => void][] = [];
    ReceiptPrint.printInBackground(sampleReceipt({ receipt_no: "R-77" }), (message, retry) => failures.push([message, retry]));
    await vi.waitFor(() => expect(failures).toHaveLength(1));
    expect(failures[0]![0]).toBe("Something went wrong while printing. Try again.");
    nativeError = undefined;
    failures[0]![1]();
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0]!.doc.blocks).toContainEqual({ type: "barcode", data: "R-77" });
  });

  it.each([
    ["no print host", () => wire({ host: () => null }), "not_supported", /not in the browser/],
    ["no saved printer", () => wire({ savedPrinter: async () => null }), "no_printer", /No receipt printer is set up/],
  ])("%s fails before anything is sent", async (_, setUp, code, text) => {
    setUp();
    await expect(ReceiptPrint.print(sampleReceipt())).rejects.toMatchObject({ code, message: expect.stringMatching(text) });
    await expect(ReceiptPrinting.printDaySummary({ data: daySummary, day: 0, currency: "₦" })).rejects.toMatchObject({ code });
    expect(sent).toEqual([]);
  });

  it("refuses a printer of a kind this device cannot drive", async () => {
    const from = vi.fn((e: unknown) => Object.assign(new Error((e as Error).message), { code: (e as { code: string }).code }));
    wire({ failure: { ...ReceiptPrintPorts.get().failure, from } });
    await expect(ReceiptPrint.print(sampleReceipt(), BLE80)).rejects.toMatchObject({
      code: "not_supported",
      message: "This device can't use that printer. Use a network (Wi-Fi or Ethernet) receipt printer instead.",
    });
    expect(calls).toEqual(["brenvik-media://localhost/logo-small.png"]);
    expect(sent).toEqual([]);
  });

  it("turns what the native side throws into a print failure", async () => {
    const from = vi.fn(() => Object.assign(new Error("The printer is out of paper."), { code: "paper_out" }));
    wire({ failure: { ...ReceiptPrintPorts.get().failure, from } });
    nativeError = { code: "paper_out", message: "The printer is out of paper." };
    await expect(ReceiptPrinting.testPrint(NET58)).rejects.toMatchObject({ code: "paper_out" });
    expect(from).toHaveBeenCalledWith(nativeError);
  });
});

const daySummary = {
  shop_name: "Brenvik Store",
  staff_name: "Maja",
  methods: [],
  collected_total: 0,
  sales_count: 0,
  sales_total: 0,
  credit_total: 0,
  debt_collected: 0,
  refunds_total: 0,
};

describe("the receipt dialog's printer and the document screens", () => {
  it("loads the printer, prints once while busy, and closes on success", async () => {
    await ThermalPrintActions.load();
    expect(useThermalPrintStore.getState()).toMatchObject({ printer: NET58, loading: false });
    const done = vi.fn();
    const first = ThermalPrintActions.print(sampleReceipt(), done);
    await ThermalPrintActions.print(sampleReceipt(), done); // ignored: one print at a time
    await first;
    expect(sent).toHaveLength(1);
    expect(done).toHaveBeenCalledTimes(1);
    expect(useToastStore.getState().toasts.map((t) => t.text)).toEqual(["Receipt printed"]);
    expect(useThermalPrintStore.getState().printing).toBe(false);
  });

  it("keeps a failure's message under the printer and leaves the dialog open", async () => {
    wire({ failure: { ...ReceiptPrintPorts.get().failure, from: (e) => Object.assign(new Error(`failed: ${(e as Error).message}`), { code: "internal", suggestNetwork: true }) } });
    nativeError = new Error("boom");
    await ThermalPrintActions.load();
    const done = vi.fn();
    await ThermalPrintActions.print(sampleReceipt(), done);
    expect(done).not.toHaveBeenCalled();
    expect(useThermalPrintStore.getState()).toMatchObject({ printing: false, error: { message: expect.stringContaining("failed"), suggestNetwork: true } });
  });

  it("a load that fails counts as no printer, and Print then does nothing", async () => {
    wire({ savedPrinter: async () => Promise.reject(new Error("storage")) });
    await ThermalPrintActions.load();
    await ThermalPrintActions.print(sampleReceipt());
    expect(useThermalPrintStore.getState()).toMatchObject({ printer: null, loading: false });
    expect(sent).toEqual([]);
  });

  it("prints the day summary and reports an invoice failure as an error toast", async () => {
    expect(await DocumentPrintActions.printDaySummary(daySummary, Date.now(), "₦")).toBe(true);
    expect(sent[0]!.doc.blocks[1]).toMatchObject({ text: "DAY SUMMARY" });
    wire({ host: () => null });
    const view = { sales: [], billed: 0, paid: 0, outstanding: 0, asAt: new Date(), account: null, data: { customer_name: "Ada", customer_phone: null, customer_email: null, currency: "NGN", shop_name: "S", shop_address: null, shop_phone: null, shop_email: null, sales: [] } };
    expect(await DocumentPrintActions.printInvoice(view, "₦", false)).toBe(false);
    expect(useToastStore.getState().toasts.map((t) => [t.text, t.tone])).toEqual([
      ["Summary printed", "info"],
      ["Receipt printers work in the Brenvik desktop and mobile apps, not in the browser.", "error"],
    ]);
  });
});
