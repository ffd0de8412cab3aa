import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LEGACY_NAME_KEY, LEGACY_WIDTH_KEY, savedPrinter } from "../../src/printing/legacyPrinter";
import { PrintHost } from "../../src/printing/printHost";
import { PRINTER_PREF_KEY, PrinterPrefs, savedPrinterProblem, setPrinterStorageForTests } from "../../src/printing/printerPrefs";
import { PrintFailure } from "../../src/printing/printFailure";
import { fakeHost, memoryStorage } from "./fakes";

const NET = { target: { kind: "network", address: "127.0.0.9:9100" }, label: "127.0.0.9", paperMm: 80 };
let storage: ReturnType<typeof memoryStorage>;

beforeEach(() => {
  storage = memoryStorage();
  setPrinterStorageForTests(storage);
});
afterEach(() => {
  setPrinterStorageForTests(null);
  PrintHost.configure(null);
});

describe("the stored preference", () => {
  it.each([
    ["a network printer", JSON.stringify(NET), true],
    ["a Bluetooth printer", JSON.stringify({ target: { kind: "ble", id: "AA:BB" }, label: "Bluetooth printer", paperMm: 58 }), true],
    ["a spooler printer with unknown ids", JSON.stringify({ target: { kind: "usb", name: "Front", vendorId: null, productId: null }, label: "Front", paperMm: 80 }), true],
    ["76 mm paper", JSON.stringify({ ...NET, paperMm: 76 }), false],
    ["paper as text", JSON.stringify({ ...NET, paperMm: "80" }), false],
    ["an empty address", JSON.stringify({ ...NET, target: { kind: "network", address: "" } }), false],
    ["an empty Bluetooth id", JSON.stringify({ ...NET, target: { kind: "ble", id: "" } }), false],
    ["an unknown kind", JSON.stringify({ ...NET, target: { kind: "serial", port: "ttyS0" } }), false],
    ["no label", JSON.stringify({ ...NET, label: undefined }), false],
    ["broken JSON", "{", false],
    ["JSON null", "null", false],
  ])("%s reads as %s", (_l, text, valid) => {
    storage.data.set(PRINTER_PREF_KEY, text);
    expect(PrinterPrefs.get()).toEqual(valid ? JSON.parse(text) : null);
  });

  // A printer that is saved but can't be printed on says what is wrong with it, not that none is set up.
  const BAD_WIDTH = 'The paper width saved for "127.0.0.9" is not one this till prints on (58 or 80 mm). Set the printer up again in Settings → Printer.';
  const NONE = "No receipt printer is set up. Add one in Settings → Printer.";
  it.each<[string, string | null, string, string]>([
    ["76 mm paper", JSON.stringify({ ...NET, paperMm: 76 }), "paper_width", BAD_WIDTH],
    ["paper as text", JSON.stringify({ ...NET, paperMm: "80mm" }), "paper_width", BAD_WIDTH],
    ["no paper at all", JSON.stringify({ ...NET, paperMm: undefined }), "paper_width", BAD_WIDTH],
    ["no label either", JSON.stringify({ target: NET.target, paperMm: 76 }), "paper_width", BAD_WIDTH.replace('"127.0.0.9"', "this till's printer")],
    ["nothing saved", null, "no_printer", NONE],
    ["a target this till can't read", JSON.stringify({ ...NET, paperMm: 76, target: { kind: "serial" } }), "no_printer", NONE],
    ["broken JSON", "{", "no_printer", NONE],
  ])("%s: a print says what is wrong", (_l, text, code, said) => {
    if (text !== null) storage.data.set(PRINTER_PREF_KEY, text);
    const f = PrintFailure.noPrinter();
    expect([f.code, f.message]).toEqual([code, said]);
    expect(savedPrinterProblem()).toBe(code === "paper_width" ? said : null);
  });

  it("reads as no printer when the storage itself fails", () => {
    setPrinterStorageForTests({ getItem: () => { throw new Error("denied"); }, setItem: () => {}, removeItem: () => {} });
    expect(PrinterPrefs.get()).toBeNull();
  });

  it.each([
    [60.4, 60],
    [-3, 0],
    [12.5, 13],
    [0, 0],
    ["5", undefined],
    [Number.NaN, undefined],
    [Number.POSITIVE_INFINITY, undefined],
    [undefined, undefined],
  ])("labelOffset(%s) is %s", (value, expected) => {
    expect(PrinterPrefs.labelOffset(value)).toBe(expected);
  });

  it("changes paper and label offset only of a stored printer", () => {
    PrinterPrefs.setPaper(58);
    PrinterPrefs.setLabelOffset(10);
    expect(storage.data.size).toBe(0);

    PrinterPrefs.set(NET as never);
    PrinterPrefs.setPaper(58);
    PrinterPrefs.setLabelOffset(75);
    expect(PrinterPrefs.get()).toEqual({ ...NET, paperMm: 58, labelOffsetMm: 60 });
    PrinterPrefs.setLabelOffset(Number.NaN);
    expect(PrinterPrefs.get()?.labelOffsetMm).toBe(0);
    PrinterPrefs.setLabelOffset(null);
    expect(PrinterPrefs.get()).toEqual({ ...NET, paperMm: 58 });
    PrinterPrefs.clear();
    expect(storage.data.size).toBe(0);
  });
});

describe("the old keys' migration", () => {
  const spooler = [
    { name: "Front", vendor_id: null, product_id: null, port: "socket://127.0.0.9:9100", offline: false },
    { name: "Back", vendor_id: 1208, product_id: 3602, port: null, offline: true },
  ];

  it.each([
    ["58", 58],
    ["80", 80],
    ["57.5", 80],
    [null, 80],
  ])("turns a matching spooler printer into the preference (width %s → %s) and drops the old keys", async (width, paper) => {
    storage.data.set(LEGACY_NAME_KEY, "Back");
    if (width !== null) storage.data.set(LEGACY_WIDTH_KEY, width);
    PrintHost.configure(fakeHost({ listUsb: async () => spooler }));
    const expected = { target: { kind: "usb", name: "Back", vendorId: 1208, productId: 3602 }, label: "Back", paperMm: paper };
    expect(await savedPrinter()).toEqual(expected);
    expect(PrinterPrefs.get()).toEqual(expected);
    expect(storage.data.has(LEGACY_NAME_KEY) || storage.data.has(LEGACY_WIDTH_KEY)).toBe(false);
  });

  it.each([
    ["a name no spooler printer has (exact match only)", "front", async () => spooler],
    ["a spooler that cannot be listed", "Front", async () => { throw new Error("cups down"); }],
  ])("leaves the old keys for %s", async (_l, name, listUsb) => {
    storage.data.set(LEGACY_NAME_KEY, name);
    storage.data.set(LEGACY_WIDTH_KEY, "58");
    PrintHost.configure(fakeHost({ listUsb }));
    expect(await savedPrinter()).toBeNull();
    expect([...storage.data.keys()].sort()).toEqual([LEGACY_NAME_KEY, LEGACY_WIDTH_KEY].sort());
  });

  it("asks nothing without a host, and a stored preference wins over the old keys", async () => {
    storage.data.set(LEGACY_NAME_KEY, "Front");
    expect(await savedPrinter()).toBeNull();
    const host = fakeHost({ listUsb: vi.fn(async () => spooler) });
    PrintHost.configure(host);
    PrinterPrefs.set(NET as never);
    expect(await savedPrinter()).toEqual(NET);
    expect(host.listUsb).not.toHaveBeenCalled();
  });
});
