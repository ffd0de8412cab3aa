import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PrinterScreenView } from "../../src/printing/PrinterScreen";
import { bleOptions, isUsableAddress, manualPick, networkOptions, usbOptions } from "../../src/printing/printerOptions";
import { PrintHost } from "../../src/printing/printHost";
import { PrinterPrefs, setPrinterStorageForTests, type PrinterPref } from "../../src/printing/printerPrefs";
import { PrinterScreenActions as A, usePrinterScreenStore } from "../../src/printing/printerScreenStore";
import { useToastStore } from "../../src/ui/toast";
import { fakeHost, memoryStorage } from "./fakes";

const S = () => usePrinterScreenStore.getState();
const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/&#x27;/g, "'").replace(/\s+/g, " ");
const buttons = (html: string) => [...html.matchAll(/<button[^>]*>(.*?)<\/button>/g)].map((m) => text(m[1]!).trim());

describe("what a search lists", () => {
  it.each([
    ["192.168.1.50", true],
    ["  10.0.0.7  ", true],
    ["127.0.0.9:9100", true],
    ["192.168.1", false],
    ["printer.local", false],
    ["192.168.1.50:", false],
    ["192.168.1.50:123456", false],
    ["1924.168.1.50", false],
    ["", false],
  ])("the typed address %j is usable: %s", (address, usable) => {
    expect(isUsableAddress(address)).toBe(usable);
  });

  it("takes the trimmed typed address as target and label", () => {
    expect(manualPick(" 10.0.0.7:9100 ", 58)).toEqual({ target: { kind: "network", address: "10.0.0.7:9100" }, label: "10.0.0.7:9100", paperMm: 58 });
  });

  it("lists network printers that answered the probe first, the rest dimmed", () => {
    const found = [
      { address: "127.0.0.3:9100", ip: "127.0.0.3", receiptPrinter: false },
      { address: "127.0.0.9:9100", ip: "127.0.0.9", receiptPrinter: true },
      { address: "127.0.0.2:9100", ip: "127.0.0.2", receiptPrinter: false },
    ];
    expect(networkOptions(found, 80).map((o) => [o.title, o.note, o.dimmed])).toEqual([
      ["127.0.0.9", "Receipt printer", false],
      ["127.0.0.3", "May not be a receipt printer", true],
      ["127.0.0.2", "May not be a receipt printer", true],
    ]);
    expect(networkOptions(found, 58)[0]!.pick).toEqual({ target: { kind: "network", address: "127.0.0.9:9100" }, label: "127.0.0.9", paperMm: 58 });
  });

  it("notes weak Bluetooth signals and names unnamed printers", () => {
    const options = bleOptions(
      [
        { id: "A", name: "PT-210", rssi: -81 },
        { id: "B", name: "", rssi: null },
        { id: "C", name: "MTP-II", rssi: -80 },
      ],
      80,
    );
    expect(options.map((o) => [o.title, o.note, o.pick.label])).toEqual([
      ["PT-210", "Weak signal, move closer", "PT-210"],
      ["Unnamed printer", "Bluetooth", "Bluetooth printer"],
      ["MTP-II", "Bluetooth", "MTP-II"],
    ]);
  });

  it("shows a spooler printer's port and whether it is offline", () => {
    const options = usbOptions(
      [
        { name: "Front", vendor_id: null, product_id: null, port: "socket://127.0.0.9:9100", offline: false },
        { name: "Back", vendor_id: 1208, product_id: 3602, port: null, offline: true },
      ],
      80,
    );
    expect(options.map((o) => [o.note, o.dimmed])).toEqual([
      ["socket://127.0.0.9:9100", false],
      ["USB · Offline", true],
    ]);
    expect(options[1]!.pick.target).toEqual({ kind: "usb", name: "Back", vendorId: 1208, productId: 3602 });
  });
});

describe("the printer screen", () => {
  const candidate: PrinterPref = { target: { kind: "network", address: "127.0.0.9:9100" }, label: "127.0.0.9", paperMm: 80 };
  let storage: ReturnType<typeof memoryStorage>;

  beforeEach(async () => {
    storage = memoryStorage();
    setPrinterStorageForTests(storage);
    useToastStore.setState({ toasts: [] });
    await A.enter();
  });
  afterEach(() => {
    setPrinterStorageForTests(null);
    PrintHost.configure(null);
  });

  it("saves only a candidate whose test page printed; its paper may change after the test", async () => {
    const host = fakeHost();
    PrintHost.configure(host);
    A.pick(candidate);
    A.save();
    expect(PrinterPrefs.get()).toBeNull();

    await A.testCandidate();
    expect(S().tested).toBe(true);
    A.setCandidatePaper(58);
    expect(S().tested).toBe(true);
    A.save();
    expect(PrinterPrefs.get()).toEqual({ ...candidate, paperMm: 58 });
    expect([S().saved, S().candidate, S().tested, S().searched]).toEqual([{ ...candidate, paperMm: 58 }, null, false, false]);
  });

  it("keeps a candidate whose test failed unsaveable and shows why", async () => {
    PrintHost.configure(fakeHost({ print: async () => Promise.reject({ code: "paper_out", message: "The printer is out of paper." }) }));
    A.pick(candidate);
    await A.testCandidate();
    expect(S().tested).toBe(false);
    expect(S().error).toEqual({ message: "The printer is out of paper.", suggestNetwork: false });
    A.save();
    expect(PrinterPrefs.get()).toBeNull();
  });

  // A test page that fails after a good one, or a printer that fails after another was saved: the
  // failure stands alone, with nothing to save and no "Printer saved" over it.
  it("drops the earlier test and the save's toast when a test page fails", async () => {
    let fail = false;
    PrintHost.configure(fakeHost({ print: async () => (fail ? Promise.reject({ code: "paper_out", message: "The printer is out of paper." }) : undefined) }));
    A.pick(candidate);
    await A.testCandidate();
    A.save();
    expect(useToastStore.getState().toasts.map((t) => t.text)).toEqual(["Printer saved"]);

    fail = true;
    A.pick({ ...candidate, label: "127.0.0.10" });
    await A.testCandidate();
    expect(useToastStore.getState().toasts).toEqual([]);
    expect(S().error?.message).toBe("The printer is out of paper.");

    fail = false;
    await A.testCandidate();
    fail = true;
    await A.testCandidate();
    expect(S().tested).toBe(false);
    A.save();
    expect([PrinterPrefs.get()?.label, useToastStore.getState().toasts]).toEqual(["127.0.0.9", []]);
    expect(buttons(renderToStaticMarkup(createElement(PrinterScreenView, { state: S(), kinds: ["network"], actions: A, onBack: () => {} })))).not.toContain("Yes, save printer");
  });

  it("searches the chosen kind, and offers a network printer when Bluetooth cannot be used", async () => {
    const findBle = vi.fn(async () => Promise.reject({ code: "ble_unavailable", message: "Bluetooth printing is not available on this device. Use a network (Wi-Fi or Ethernet) receipt printer instead." }));
    const host = fakeHost({ findBle });
    PrintHost.configure(host);
    A.setKind("ble");
    await A.search();
    expect(host.findNetwork).not.toHaveBeenCalled();
    expect([S().searching, S().searched, S().error?.suggestNetwork]).toEqual([false, true, true]);
    const html = renderToStaticMarkup(createElement(PrinterScreenView, { state: S(), kinds: host.kinds, actions: A, onBack: () => {} }));
    expect(buttons(html)).toContain("Set up a network printer instead");
    expect(text(html)).toContain("No printers found. Check the printer is on and connected, then search again.");
    A.setKind("network");
    expect([S().kind, S().error, S().searched]).toEqual(["network", null, false]);
  });

  it("ignores a second press while a search runs", async () => {
    let finish: (v: never[]) => void = () => {};
    const findNetwork = vi.fn(() => new Promise<never[]>((r) => (finish = r)));
    PrintHost.configure(fakeHost({ findNetwork }));
    const first = A.search();
    await A.search();
    finish([]);
    await first;
    expect(findNetwork).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["nothing saved, a candidate not yet tested", false, false, ["Network", "Bluetooth", "USB", "Find printers", "Test print", "Cancel", "Back to settings"], "Add a printer"],
    ["a saved printer and a tested candidate", true, true, ["Test print", "Remove", "Network", "Bluetooth", "USB", "Find printers", "Yes, save printer", "Print again", "Cancel", "Back to settings"], "Change printer"],
  ])("shows %s", (_l, withSaved, tested, expectedButtons, finderTitle) => {
    const state = { ...S(), saved: withSaved ? { ...candidate, label: "Front" } : null, candidate, tested };
    const html = renderToStaticMarkup(createElement(PrinterScreenView, { state, kinds: ["network", "ble", "usb"], actions: A, onBack: () => {} }));
    // The paper choices are left out: every printer section has one.
    expect(buttons(html).filter((x) => !x.endsWith("mm"))).toEqual(expectedButtons);
    expect(text(html)).toContain(finderTitle);
    expect(text(html)).toContain(tested ? "Did the test page print, with the dashes reaching both edges?" : "Print a test page to check it works.");
    if (withSaved) expect(text(html)).toContain("Front Network · 80mm");
  });
});
